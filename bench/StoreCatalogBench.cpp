// A store database's catalog read within its limits, against SQLite read bare.
//
// 1. A store of KELVANE_BENCH_HEADERS mails (1 000 000 by default) with short subjects: the
//    catalog read (budgeted steps, each value copied within its caps, rows checked) is timed
//    against a bare SELECT of the same columns into strings, in the same run.
// 2. The hostile database: Headers a view giving zeroblob(100000000) as the subject of
//    200 rows. Timed to its refusal.
// 3. A column added with a 60 000-byte default, which every older row then has: each subject is
//    under the per-text cut, so only the database's budget of kept text holds the memory. Peak
//    memory is measured in a child process, for KELVANE_BENCH_DEFAULT_ROWS rows (20 000 by
//    default; without the budget they would keep 20 000 x 60 000 bytes, 1.1 GiB).
#include "BenchSupport.h"
#include "platform/StoreDatabase.h"
#include "repair/StoreCatalog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kelvane::bench::numberFrom;
using kelvane::bench::peakResidentKiB;
using kelvane::bench::seconds;

namespace fs = std::filesystem;
using namespace kelvane;

// The mailbox tree shared by the three databases: a root with no parent, and under it Inbox as
// container 2, the number every header row below is given.
const char* const schemaSql =
    "CREATE TABLE Containers(ContainerID INTEGER, ParentContainerID INTEGER, IndexInParent "
    "INTEGER, Label TEXT, FileName TEXT, MsgsCount INTEGER);"
    "CREATE TABLE CommonData(CommonField TEXT, CommonValue TEXT);"
    "INSERT INTO Containers VALUES(1, NULL, 0, 'Root', '', 0);"
    "INSERT INTO Containers VALUES(2, 1, 0, 'Inbox', 'Inbox', 0);";

// Each step runs only if the one before succeeded. The message is still null when opening failed,
// hence the fallback text. sqlite3_open can give a handle even when it fails, so the close comes
// on both paths.
bool writeDatabase(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    bool written = sqlite3_open(file.c_str(), &db) == SQLITE_OK;
    char* error = nullptr;
    written = written && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (!written) {
        std::fprintf(stderr, "bench_store_catalog: %s\n", error != nullptr ? error : "no database");
    }
    sqlite3_free(error);
    sqlite3_close(db);
    return written;
}

// Makes the rows inside SQLite: `n` starts at 1 and adds i + 1 while i is below the limit, so 200
// gives 1 to 200, and 0 still gives the one starting row. `insert` has to select from n. It is one
// statement, thus one transaction, so a million rows are not committed one by one.
std::string rowsOf(std::uint64_t rows, const std::string& insert) {
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(rows) + ") " + insert + ";";
}

// The columns read bare, each text copied, as a reader without limits would.
std::size_t bareRead(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT HeaderID, ContainerID, Subject, Location, MsgPos, LightMsgSize, "
                       "Deleted FROM Headers",
                       -1, &stmt, nullptr);
    std::size_t rows = 0;
    std::string subject;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int column = 0; column < 7; ++column) {
            if (sqlite3_column_type(stmt, column) == SQLITE_TEXT) {
                subject.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            } else {
                // Puts each number to use without changing the count: the rows written for this
                // read hold no -1, so it adds 0.
                rows += sqlite3_column_int64(stmt, column) == -1 ? 1 : 0;
            }
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

// A file that cannot be opened comes back as an empty catalog carrying the failure text, so
// callers look in one place for either kind of failure. Opening and closing fall inside the
// caller's timing, as they do in bareRead.
StoreCatalog catalogOf(const fs::path& file) {
    std::string failure;
    const std::unique_ptr<StoreDatabase> database = openStoreDatabase(file, failure);
    if (!database) {
        StoreCatalog none;
        none.failure = failure;
        return none;
    }
    return readStoreCatalog(*database);
}

} // namespace

int main() {
    const std::uint64_t headers = numberFrom("KELVANE_BENCH_HEADERS", 1'000'000);
    const std::uint64_t defaultRows = numberFrom("KELVANE_BENCH_DEFAULT_ROWS", 20'000);
    char folderTemplate[] = "/tmp/kelvane-bench-XXXXXX";
    if (::mkdtemp(folderTemplate) == nullptr) {
        std::fprintf(stderr, "bench_store_catalog: cannot create a temporary folder\n");
        return 1;
    }
    const fs::path work = folderTemplate;
    // Shared by the first two databases. The third makes its own table, because Subject must be
    // missing there until the rows exist.
    const std::string headersTable =
        "CREATE TABLE Headers(HeaderID INTEGER, ContainerID INTEGER, Subject TEXT, Location, "
        "MsgPos INTEGER, LightMsgSize INTEGER, Deleted INTEGER, Account TEXT);";

    const fs::path real = work / "real.db";
    if (!writeDatabase(real, std::string(schemaSql) + headersTable +
                                 rowsOf(headers, "INSERT INTO Headers SELECT i, 2, 'Re: the "
                                                 "meeting about item ' || i, 0, i * 3000, "
                                                 "3000, 0, 'a' FROM n"))) {
        return 1;
    }
    std::size_t bareRows = 0;
    const double bareSeconds = seconds([&] { bareRows = bareRead(real); });
    StoreCatalog catalog;
    const double catalogSeconds = seconds([&] { catalog = catalogOf(real); });
    // Above 1 means the catalog read is slower. The counts stand beside the times because a read
    // that stopped early would look fast.
    std::printf("%llu headers: bare SELECT %.3f s (%zu rows); catalog read %.3f s (%zu "
                "headers%s); ratio catalog/bare %.2f\n",
                static_cast<unsigned long long>(headers), bareSeconds, bareRows, catalogSeconds,
                catalog.headers.size(), catalog.failure.empty() ? "" : ", failed",
                catalogSeconds / bareSeconds);

    // The rows go into a real table, which is then renamed so that a view can take the name
    // Headers. The blobs exist only when a row is read: 200 subjects of 100000000 bytes would be
    // 20 GB, from a file that stores empty ones.
    const fs::path view = work / "view.db";
    if (!writeDatabase(view, std::string(schemaSql) + headersTable +
                                 rowsOf(200, "INSERT INTO Headers SELECT i, 2, '', 0, i * 100, "
                                             "100, 0, 'a' FROM n") +
                                 "ALTER TABLE Headers RENAME TO Stored; CREATE VIEW Headers AS "
                                 "SELECT HeaderID, ContainerID, zeroblob(100000000) AS Subject, "
                                 "Location, MsgPos, LightMsgSize, Deleted FROM Stored;")) {
        return 1;
    }
    const double viewSeconds = seconds([&] { catalog = catalogOf(view); });
    // The failure text is the result here; an empty one would mean that the read was not refused.
    std::printf("view of 200 zeroblob(100000000) subjects (%ju bytes of file): refused in %.4f s: "
                "%s\n",
                static_cast<std::uintmax_t>(fs::file_size(view)), viewSeconds,
                catalog.failure.c_str());

    // The rows must be inserted before the column is added. SQLite then leaves them as they are
    // and supplies the default on reading, so the file does not hold the 60000 characters once per
    // row.
    const fs::path longDefault = work / "default.db";
    if (!writeDatabase(
            longDefault,
            std::string(schemaSql) +
                "CREATE TABLE Headers(HeaderID INTEGER, ContainerID INTEGER, Location, "
                "MsgPos INTEGER, LightMsgSize INTEGER, Deleted INTEGER);" +
                rowsOf(defaultRows, "INSERT INTO Headers SELECT i, 2, 0, i * 100, 100, 0 FROM n") +
                "ALTER TABLE Headers ADD COLUMN Subject TEXT DEFAULT '" + std::string(60'000, 's') +
                "';")) {
        return 1;
    }
    // The child inherits unflushed output and would print it a second time.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child starts with a copy of the parent's memory, the catalog read earlier included,
        // so its own starting peak is the figure to compare with.
        const long before = peakResidentKiB();
        StoreCatalog read;
        const double took = seconds([&] { read = catalogOf(longDefault); });
        std::uint64_t kept = 0;
        for (const StoreHeader& header : read.headers) {
            kept += header.subject.size();
        }
        std::printf("%llu rows given a 60000-byte default subject (%ju bytes of file): %zu headers "
                    "in %.2f s, %.1f MiB of subjects kept; peak memory %.1f MiB before, %.1f MiB "
                    "after\n",
                    static_cast<unsigned long long>(defaultRows),
                    static_cast<std::uintmax_t>(fs::file_size(longDefault)), read.headers.size(),
                    took, static_cast<double>(kept) / (1 << 20), before / 1024.0,
                    peakResidentKiB() / 1024.0);
        // _Exit need not flush anything and runs no destructors or exit handlers, so the line is
        // flushed by hand and the clean-up stays with the parent.
        std::fflush(stdout);
        std::_Exit(0);
    }
    // The child still reads the database, so the folder may go only after it has ended.
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove_all(work);
    return 0;
}
