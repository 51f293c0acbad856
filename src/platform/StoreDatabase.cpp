/*
 * Opens a SQLite database from a file or from bytes and reads its tables under limits on value
 * size, kept text and engine steps. Both ways of opening end in one function that either wraps the
 * connection in the reading class or closes it and gives the reason. Each public read first sets a
 * fresh step budget, which SQLite's progress callback uses up while statements run; the callback
 * also notes whether a stop or the budget ended the work, and failure texts are made from those
 * notes. Rows normally come from one pass over the table, with a slower path by single columns for
 * a row holding a value too long for SQLite. The count of kept text bytes runs on over all reads
 * of the object.
 */
#include "platform/StoreDatabase.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <sqlite3.h>

namespace kelvane {

namespace {

// SQLite's engine asks the budget and the stop check this often, in steps.
constexpr int progressCheckEvery = 1000;

// Makes a name usable as an SQL identifier, since table and column names cannot be bound as
// parameters. A quote inside is doubled: a"b becomes "a""b", so it cannot end the identifier
// early.
std::string quotedName(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// The path as a URI's path: everything but unreserved characters and '/' percent-encoded, so
// that a '?' or '#' in a folder name is no query.
std::string uriOf(const std::filesystem::path& file) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : std::filesystem::absolute(file).string()) {
        // Unsigned, because isalnum is undefined for a negative char and the shift below needs a
        // value of 0 to 255. A space (0x20) becomes %20: hex[2], then hex[0].
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || std::strchr("/-._~", c) != nullptr) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xF];
        }
    }
    // Immutable: no lock, no journal rolled back, no write-ahead log read or folded in.
    return uri + "?mode=ro&immutable=1";
}

struct StoreStatementEnd {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StoreStatement = std::unique_ptr<sqlite3_stmt, StoreStatementEnd>;

// How one pass over a table's rows ended.
enum class PassEnd { Done, Cut, TooLong, Failed };

// Owns the connection. The progress callback holds the object's address, so the object must stay
// where it was built; it can be neither copied nor moved.
class SqliteStoreDatabase final : public StoreDatabase {
public:
    SqliteStoreDatabase(sqlite3* db, const StoreDatabaseLimits& limits) : db(db), limits(limits) {
        // No value SQLite makes or loads may pass the cap: it fails that statement instead.
        const auto cap = static_cast<int>(
            std::min<std::size_t>(limits.maxValueBytes, std::numeric_limits<int>::max()));
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, cap);
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        // The schema comes from the file: a view never runs, and nothing in it may call a
        // function that is not safe on hostile input.
        int* const unused = nullptr;
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, unused);
        sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, unused);
        sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, unused);
        sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, unused);
        sqlite3_progress_handler(db, progressCheckEvery, &SqliteStoreDatabase::onProgress, this);
    }
    ~SqliteStoreDatabase() override { sqlite3_close_v2(db); }
    SqliteStoreDatabase(const SqliteStoreDatabase&) = delete;
    SqliteStoreDatabase& operator=(const SqliteStoreDatabase&) = delete;

    // Asks the schema for the kind of the table and accepts only "table"; views, virtual tables
    // and shadow tables are all refused. SQLite matches table names without regard to ASCII case,
    // hence NOCASE. No row at all means there is no such table, while any other end of the step is
    // a failure to read the schema.
    std::optional<std::string> tableProblem(std::string_view table) override {
        beginWork(limits.baseSteps);
        const StoreStatement stmt =
            prepare("SELECT type FROM pragma_table_list WHERE schema = 'main' "
                    "AND name = ?1 COLLATE NOCASE");
        if (!stmt) {
            return "the schema cannot be read: " + failureText();
        }
        sqlite3_bind_text(stmt.get(), 1, table.data(), static_cast<int>(table.size()),
                          SQLITE_TRANSIENT);
        const int step = sqlite3_step(stmt.get());
        if (step == SQLITE_DONE) {
            return "there is no table " + std::string(table);
        }
        if (step != SQLITE_ROW) {
            return "the schema cannot be read: " + failureText();
        }
        const unsigned char* typeText = sqlite3_column_text(stmt.get(), 0);
        const std::string type = typeText != nullptr ? reinterpret_cast<const char*>(typeText) : "";
        if (type == "table") {
            return std::nullopt;
        }
        return std::string(table) + " is a " + (type == "virtual" ? "virtual table" : type) +
               ", not a table of stored rows: it is not read";
    }

    std::optional<std::vector<TableColumn>> columnsOf(std::string_view table) override {
        beginWork(limits.baseSteps);
        // table_xinfo, unlike table_info, also lists generated columns, which callers need to see
        // marked.
        const StoreStatement stmt = prepare("PRAGMA main.table_xinfo(" + quotedName(table) + ")");
        if (!stmt) {
            return std::nullopt;
        }
        std::vector<TableColumn> columns;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(stmt.get(), 1);
            // Hidden 2: a virtual generated column, worked out on each read (3 is stored).
            columns.push_back({name != nullptr ? reinterpret_cast<const char*>(name) : "",
                               sqlite3_column_int(stmt.get(), 6) == 2});
        }
        if (step != SQLITE_DONE || columns.empty()) {
            return std::nullopt;
        }
        return columns;
    }

    TableRead readRows(std::string_view table, const std::vector<std::string>& columns,
                       std::size_t maxRows, const std::function<void(TableRow&)>& onRow) override {
        TableRead read;
        if (const std::optional<std::string> problem = tableProblem(table)) {
            read.failure = *problem;
            return read;
        }
        // Holds the sum at the largest value instead of letting it wrap round to a small budget;
        // the max keeps a stepsPerRow of 0 from dividing by zero. With the default limits, 1000
        // rows give 10,000,000 + 1000 * 64 = 10,064,000 steps.
        const std::uint64_t budget = maxRows > (UINT64_MAX - limits.baseSteps) /
                                                   std::max<std::uint64_t>(limits.stepsPerRow, 1)
                                         ? UINT64_MAX
                                         : limits.baseSteps + maxRows * limits.stepsPerRow;
        // Set once for the whole read, after tableProblem used its own budget. Every further pass
        // steps over the rows already given, and that work is paid from this same budget.
        beginWork(budget);
        // NOT INDEXED: every pass, and every column read on its own, walks the table itself in
        // its own order, never an index in another.
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i > 0 ? ", " : "") + quotedName(columns[i]);
        }
        const std::string from = " FROM main." + quotedName(table) + " NOT INDEXED";
        // LIMIT -1 is no limit, and the offset is the number of rows already given. The row cap is
        // left to readPass, which must see one row beyond it to know that the table goes on.
        sql += from + " LIMIT -1 OFFSET ?1";
        TableRow row;
        // A value too long for SQLite ends its pass: that row is read column by column, and a
        // new pass starts after it.
        for (PassEnd end = PassEnd::TooLong; end == PassEnd::TooLong;) {
            end = readPass(sql, columns.size(), maxRows, row, onRow, read);
            if (end == PassEnd::TooLong) {
                // The row that stopped the pass lies beyond the cap, so it proves there are more
                // rows and need not be read.
                if (read.rowCount == maxRows) {
                    read.isCut = true;
                    break;
                }
                if (!readRowByColumns(from, columns, read.rowCount, row, read)) {
                    break;
                }
                ++read.rowCount;
                onRow(row);
            }
        }
        return read;
    }

    void stopWhen(std::function<bool()> stopAsked) override {
        this->stopAsked = std::move(stopAsked);
    }

    const StoreDatabaseLimits& limitsOf() const override { return limits; }

private:
    // A result other than 0 makes SQLite interrupt the running statement. The stop check comes
    // first, so a stop is reported as such even when the budget has run out too.
    static int onProgress(void* self) {
        auto& database = *static_cast<SqliteStoreDatabase*>(self);
        if (database.stopAsked && database.stopAsked()) {
            database.isStopped = true;
            return 1;
        }
        // Steps are charged in whole blocks of 1000: a budget of 10,000,000 lasts for 10,000
        // calls, and the next one ends the work.
        if (database.stepsLeft < static_cast<std::uint64_t>(progressCheckEvery)) {
            database.isOverBudget = true;
            return 1;
        }
        database.stepsLeft -= progressCheckEvery;
        return 0;
    }

    // Must come before the first statement of each public read: flags left from an earlier read
    // would give the wrong reason for a new failure.
    void beginWork(std::uint64_t steps) {
        stepsBudget = steps;
        stepsLeft = steps;
        isStopped = false;
        isOverBudget = false;
    }

    // The flags are looked at first, because SQLite's own message for both cases would only say
    // that the statement was interrupted.
    std::string failureText() const {
        if (isStopped) {
            return "the read was stopped";
        }
        if (isOverBudget) {
            return "the read took more than " + std::to_string(stepsBudget) +
                   " steps of SQLite's engine and was ended";
        }
        return sqlite3_errmsg(db);
    }

    // Gives null on failure; callers then take the reason from failureText, before another call on
    // the connection replaces SQLite's message.
    StoreStatement prepare(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return StoreStatement(stmt);
    }

    // The rows from `read.rowCount` on, until the end, the cap, a value too long or a failure.
    PassEnd readPass(const std::string& sql, std::size_t columnCount, std::size_t maxRows,
                     TableRow& row, const std::function<void(TableRow&)>& onRow, TableRead& read) {
        const StoreStatement stmt = prepare(sql);
        if (!stmt) {
            fail(read);
            return PassEnd::Failed;
        }
        sqlite3_bind_int64(stmt.get(), 1, static_cast<sqlite3_int64>(read.rowCount));
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            // Checked only once a further row has come. With maxRows 3, a table of 3 rows ends as
            // Done, and one of 4 is cut at its fourth row.
            if (read.rowCount == maxRows) {
                read.isCut = true;
                return PassEnd::Cut;
            }
            row.clear();
            for (int column = 0; column < static_cast<int>(columnCount); ++column) {
                row.push_back(valueOf(stmt.get(), column, read));
            }
            // Counted before the callback and only for complete rows, so on TooLong rowCount is
            // the offset of the row that failed.
            ++read.rowCount;
            onRow(row);
        }
        if (step == SQLITE_DONE) {
            return PassEnd::Done;
        }
        // Not a failure yet: readRows can still get the other columns of this row.
        if (step == SQLITE_TOOBIG) {
            return PassEnd::TooLong;
        }
        fail(read);
        return PassEnd::Failed;
    }

    // The row at `offset`, one column at a time: a value too long for SQLite is NULL.
    bool readRowByColumns(const std::string& from, const std::vector<std::string>& columns,
                          std::uint64_t offset, TableRow& row, TableRead& read) {
        row.clear();
        for (const std::string& column : columns) {
            const StoreStatement stmt =
                prepare("SELECT " + quotedName(column) + from + " LIMIT 1 OFFSET ?1");
            if (!stmt) {
                fail(read);
                return false;
            }
            // Each column's statement walks the table in the same order as the full pass, so the
            // same offset means the same row in all of them.
            sqlite3_bind_int64(stmt.get(), 1, static_cast<sqlite3_int64>(offset));
            const int step = sqlite3_step(stmt.get());
            if (step == SQLITE_ROW) {
                row.push_back(valueOf(stmt.get(), 0, read));
            } else if (step == SQLITE_TOOBIG) {
                ++read.valuesLeftOut;
                // The NULL keeps the later cells in the places of their columns.
                row.emplace_back(std::monostate{});
            } else {
                fail(read);
                return false;
            }
        }
        return true;
    }

    void fail(TableRead& read) const {
        read.failure = failureText();
        read.isStopped = isStopped;
    }

    DatabaseValue valueOf(sqlite3_stmt* stmt, int column, TableRead& read) {
        const int type = sqlite3_column_type(stmt, column);
        switch (type) {
        case SQLITE_INTEGER:
            return std::int64_t{sqlite3_column_int64(stmt, column)};
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, column);
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            return keptText(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)),
                            type == SQLITE_TEXT, read);
        default:
            return std::monostate{};
        }
    }

    // Copies a text or blob within two limits: first the cap for one value, then the budget for
    // the whole database. A value can count as cut and as over budget at once.
    std::string keptText(const char* bytes, std::size_t length, bool isText, TableRead& read) {
        if (bytes == nullptr) {
            return {};
        }
        std::size_t kept = length;
        if (kept > limits.maxTextBytes) {
            ++read.textsCut;
            kept = limits.maxTextBytes;
            // A UTF-8 text is cut where a character starts, never inside one.
            for (int back = 0; isText && back < 3 && kept > 0 &&
                               (static_cast<unsigned char>(bytes[kept]) & 0xC0) == 0x80;
                 ++back) {
                --kept;
            }
        }
        // Compares with what is left, so nothing can overflow. With a budget of 100 and 90 used, a
        // text of 20 comes back empty and is not charged; a later one of 8 still fits.
        if (kept > limits.maxKeptTextBytes - std::min(keptTextBytes, limits.maxKeptTextBytes)) {
            ++read.textsOverBudget;
            return {};
        }
        keptTextBytes += kept;
        return std::string(bytes, kept);
    }

    sqlite3* db;
    StoreDatabaseLimits limits;
    std::function<bool()> stopAsked;
    std::uint64_t stepsBudget = 0;
    std::uint64_t stepsLeft = 0;
    bool isStopped = false;
    bool isOverBudget = false;
    std::uint64_t keptTextBytes = 0; // of every read of this database
};

// Takes over the connection whatever the status. SQLite usually gives a handle even when opening
// fails, and it must be closed, after its message has been copied.
std::unique_ptr<StoreDatabase> opened(sqlite3* db, int status, std::string& failure,
                                      const StoreDatabaseLimits& limits) {
    if (status != SQLITE_OK) {
        failure = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(status);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::make_unique<SqliteStoreDatabase>(db, limits);
}

} // namespace

std::unique_ptr<StoreDatabase> openStoreDatabase(const std::filesystem::path& file,
                                                 std::string& failure,
                                                 const StoreDatabaseLimits& limits) {
    std::error_code error;
    // symlink_status does not follow a link, so a link is seen as one and refused, even when it
    // leads to a regular file.
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        failure = std::filesystem::is_symlink(status) ? "is a link" : "is no regular file";
        return nullptr;
    }
    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_URI the name could be taken as a plain file name and its immutable
    // setting lost. SQLite does not read the content while opening, so a file that is no database
    // shows itself at the first read.
    const int opening =
        sqlite3_open_v2(uriOf(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    return opened(db, opening, failure, limits);
}

std::unique_ptr<StoreDatabase> openStoreDatabaseBytes(std::string_view bytes, std::string& failure,
                                                      const StoreDatabaseLimits& limits) {
    sqlite3* db = nullptr;
    int status = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    if (status == SQLITE_OK) {
        // SQLite frees the copy with the connection.
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size() + 1));
        if (copy == nullptr) {
            status = SQLITE_NOMEM;
        } else {
            std::memcpy(copy, bytes.data(), bytes.size());
            // The buffer must come from SQLite's own allocator, since FREEONCLOSE hands it over.
            // SQLite frees it even when this call fails, so it must not be freed here.
            status =
                sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(bytes.size()),
                                    static_cast<sqlite3_int64>(bytes.size() + 1),
                                    SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
        }
    }
    return opened(db, status, failure, limits);
}

} // namespace kelvane
