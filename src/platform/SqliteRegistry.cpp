/*
 * Stores a tree of keys and named values in one SQLite file, addressed by root and
 * backslash-separated path. Opening settles whose file it is, then checks it for damage; a damaged
 * store opened for writing is moved aside and replaced by an empty one. The operations normalize
 * their path, borrow statements kept as long as the connection, and make changes inside a
 * Transaction. After a failed open db is null, which Statement turns into errors, so lookups find
 * nothing and changes return false.
 */
#include "platform/SqliteRegistry.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sqlite3.h>
#include <system_error>

namespace kelvane {

namespace {

constexpr int busyWaitMilliseconds = 10000;

// NOCASE makes paths and value names match in any ASCII letter case while their spelling stays as
// written. Nothing ties the two tables together, so deleting a key has to delete its values as
// well. IF NOT EXISTS lets this run on every writable open.
constexpr const char* schemaSql = "CREATE TABLE IF NOT EXISTS registry_keys("
                                  " root INTEGER NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
                                  " PRIMARY KEY(root, path)) WITHOUT ROWID;"
                                  "CREATE TABLE IF NOT EXISTS registry_values("
                                  " root INTEGER NOT NULL, path TEXT NOT NULL COLLATE NOCASE,"
                                  " name TEXT NOT NULL COLLATE NOCASE, data BLOB NOT NULL,"
                                  " PRIMARY KEY(root, path, name)) WITHOUT ROWID;";

// One prepared statement. Either prepared for one use and finalized at its end, or taken from
// the registry's kept statements (prepared at its first use) and reset at its end for the
// next: preparing costs more than most operations do.
class Statement {
public:
    // A failed prepare leaves stmt null; binding then does nothing and step() reports
    // SQLITE_ERROR, so callers need to check only the final result.
    Statement(sqlite3* db, const char* sql) : isKept(false) {
        if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
            stmt = nullptr;
        }
    }
    // Two live Statements made from the same kept SQL would share one sqlite3_stmt and reset each
    // other, so one must end before the next begins. A slot left null by a failed prepare is tried
    // again at the next use.
    Statement(sqlite3* db, const char* sql, PreparedStatements& kept) : isKept(true) {
        if (db == nullptr) {
            return;
        }
        sqlite3_stmt*& slot = kept[sql];
        if (slot == nullptr && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot,
                                                  nullptr) != SQLITE_OK) {
            sqlite3_finalize(slot);
            slot = nullptr;
        }
        stmt = slot;
    }
    ~Statement() {
        if (!isKept) {
            sqlite3_finalize(stmt);
        } else if (stmt != nullptr) {
            // Without the reset, a query stopped at a row would keep its read open; without the
            // clearing, the bindings would still point at the caller's text after it is gone.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt != nullptr; }
    // Texts are bound where they are, not copied: they must outlive the statement's use, which
    // ends with the statement.
    Statement& bind(int index, std::string_view text) {
        if (stmt != nullptr) {
            sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                              SQLITE_STATIC);
        }
        return *this;
    }
    Statement& bindBlob(int index, std::string_view data) {
        if (stmt != nullptr) {
            // A zero-length blob must still be a blob, not NULL.
            sqlite3_bind_blob(stmt, index, data.empty() ? "" : data.data(),
                              static_cast<int>(data.size()), SQLITE_STATIC);
        }
        return *this;
    }
    Statement& bind(int index, int value) {
        if (stmt != nullptr) {
            sqlite3_bind_int(stmt, index, value);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return stmt == nullptr ? SQLITE_ERROR : sqlite3_step(stmt); }
    bool run() { return step() == SQLITE_DONE; }
    // Call only after step() gave SQLITE_ROW. The bytes are copied because SQLite's pointer does
    // not outlast the next step or reset, and the explicit length keeps data with zero bytes
    // inside whole.
    std::string columnText(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
        const int bytes = sqlite3_column_bytes(stmt, column);
        return data == nullptr ? std::string() : std::string(data, static_cast<size_t>(bytes));
    }

private:
    sqlite3_stmt* stmt = nullptr;
    bool isKept;
};

// Every change runs in an immediate transaction so that two processes never interleave.
class Transaction {
public:
    // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout, so what is
    // read afterwards still holds when the write follows. It fails inside an open transaction, so
    // these do not nest.
    Transaction(sqlite3* db, PreparedStatements& kept) : db(db), kept(kept) {
        active = Statement(db, "BEGIN IMMEDIATE", kept).run();
    }
    ~Transaction() {
        if (active) {
            Statement(db, "ROLLBACK", kept).run();
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return active; }
    bool commit() {
        if (!active) {
            return false;
        }
        active = false;
        return Statement(db, "COMMIT", kept).run();
    }

private:
    sqlite3* db;
    PreparedStatements& kept;
    bool active = false;
};

// These numbers are stored in the root column; changing them would cut existing stores off from
// their keys.
int rootCode(RootKey root) {
    return root == RootKey::ClassesRoot ? 0 : 1;
}

bool isCorruptionCode(int code) {
    // Extended codes carry the primary code in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff is
    // 11, SQLITE_CORRUPT.
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::filesystem::path firstFreeAsideName(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += ".corrupt";
    for (int n = 1; std::filesystem::exists(aside) && n < 1000; ++n) {
        aside = file;
        aside += ".corrupt." + std::to_string(n);
    }
    return aside;
}

// Every SQLite database file begins with these 16 bytes.
bool hasSqliteHeader(const std::filesystem::path& file) {
    // The length is given because a string_view made from the literal alone would stop before the
    // zero byte, the sixteenth of the header. A shorter file, an empty one included, fails the
    // read and is refused.
    constexpr std::string_view header("SQLite format 3\0", 16);
    std::ifstream in(file, std::ios::binary);
    std::string start(header.size(), '\0');
    return in.read(start.data(), static_cast<std::streamsize>(start.size())) && start == header;
}

enum class Tables { None, Ours, Others, Unreadable };

// The tables the database holds: none yet, ours among them, only others, or unreadable.
Tables tablesOf(sqlite3* db) {
    Statement query(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
    bool any = false;
    for (int code = query.step();; code = query.step()) {
        if (code == SQLITE_DONE) {
            return any ? Tables::Others : Tables::None;
        }
        if (code != SQLITE_ROW) {
            return Tables::Unreadable;
        }
        if (query.columnText(0) == "registry_keys") {
            return Tables::Ours;
        }
        any = true;
    }
}

// Expects a normalized path. The empty path is the root itself, which has no row and exists
// whenever a database is open.
bool keyExistsIn(sqlite3* db, PreparedStatements& kept, RootKey root, const std::string& path) {
    if (path.empty()) {
        return db != nullptr;
    }
    Statement query(db, "SELECT 1 FROM registry_keys WHERE root = ?1 AND path = ?2", kept);
    query.bind(1, rootCode(root)).bind(2, path);
    return query.step() == SQLITE_ROW;
}

} // namespace

// Leading, doubled and trailing backslashes go, so "\A\\B\" becomes "A\B", and a path of
// backslashes alone becomes the empty root path. Letter case is kept, since the columns' collation
// ignores it for ASCII.
std::string normalizeKeyPath(std::string_view keyPath) {
    std::string normalized;
    normalized.reserve(keyPath.size());
    for (const char c : keyPath) {
        if (c == '\\' && (normalized.empty() || normalized.back() == '\\')) {
            continue;
        }
        normalized.push_back(c);
    }
    if (!normalized.empty() && normalized.back() == '\\') {
        normalized.pop_back();
    }
    return normalized;
}

SqliteRegistry::SqliteRegistry(const std::filesystem::path& file, StoreAccess access) {
    std::error_code error;
    const bool exists = std::filesystem::exists(file, error);
    if (!exists && access == StoreAccess::ReadOnly) {
        return; // nothing to read, and nothing may be created
    }
    if (exists && std::filesystem::is_regular_file(file, error) && !hasSqliteHeader(file)) {
        refusalText =
            file.string() + " is not a settings store of this program; it is left as it is";
        return;
    }
    if (!exists && file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    // Creation is allowed only when the file was found absent above; one that vanishes in between
    // is not made anew.
    const OpenOutcome outcome = openAndPrepare(file.string(), access, !exists);
    if (outcome == OpenOutcome::Ready) {
        return;
    }
    // SQLite can hand out a handle even when opening fails, and the file should be closed before
    // it is moved aside.
    closeDatabase();
    if (outcome == OpenOutcome::Foreign) {
        refusalText = file.string() +
                      " is not a settings store of this program (or is too damaged to tell); it "
                      "is left as it is";
        return;
    }
    // Neither foreign nor damaged, for example locked past the busy timeout: the file stays where
    // it is.
    if (outcome == OpenOutcome::Failed) {
        return;
    }
    if (access == StoreAccess::ReadOnly) {
        std::cerr << "kelvane: warning: the settings store " << file
                  << " is damaged; it is read as empty\n";
        return;
    }
    const std::filesystem::path aside = firstFreeAsideName(file);
    std::error_code renameError;
    std::filesystem::rename(file, aside, renameError);
    if (renameError) {
        std::cerr << "kelvane: warning: the settings store " << file
                  << " is damaged and could not be moved aside; settings are not kept\n";
        return;
    }
    std::cerr << "kelvane: warning: the settings store " << file << " was damaged; moved it to "
              << aside << " and started an empty one\n";
    if (openAndPrepare(file.string(), access, true) != OpenOutcome::Ready) {
        closeDatabase();
    }
}

// A store in memory, separate for each object and gone with it.
SqliteRegistry::SqliteRegistry() {
    if (openAndPrepare(":memory:", StoreAccess::ReadWrite, true) != OpenOutcome::Ready) {
        closeDatabase();
    }
}

// Leaves db null and the statement set empty, so it can run again, as it does from the destructor
// after a failed open.
void SqliteRegistry::closeDatabase() {
    // A database with statements left open would not close.
    for (const auto& [sql, statement] : prepared) {
        sqlite3_finalize(statement);
    }
    prepared.clear();
    sqlite3_close(db);
    db = nullptr;
}

SqliteRegistry::~SqliteRegistry() {
    closeDatabase();
}

// The order matters: ownership is settled before the damage check, so Damaged, the one outcome
// that lets the constructor move the file, is reached only for a database that holds our table or
// no table. On an outcome other than Ready the handle may still be open, and the caller must close
// it.
SqliteRegistry::OpenOutcome SqliteRegistry::openAndPrepare(const std::string& name,
                                                           StoreAccess access, bool mayCreate) {
    const int flags = access == StoreAccess::ReadOnly
                          ? SQLITE_OPEN_READONLY
                          : SQLITE_OPEN_READWRITE | (mayCreate ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        return OpenOutcome::Failed;
    }
    sqlite3_busy_timeout(db, busyWaitMilliseconds);
    // Whose database this is decides whether it may be changed or moved at all.
    switch (tablesOf(db)) {
    case Tables::Unreadable:
        // Corruption at this point hides the table names, so the file cannot be claimed as ours
        // and is reported as Foreign.
        return isCorruptionCode(sqlite3_extended_errcode(db)) ? OpenOutcome::Foreign
                                                              : OpenOutcome::Failed;
    case Tables::Others:
        return OpenOutcome::Foreign;
    case Tables::None:
    case Tables::Ours:
        break;
    }
    // quick_check reads every page, so a damaged file shows itself here and not on a later read.
    {
        Statement check(db, "PRAGMA quick_check");
        const int stepCode = check.step();
        if (stepCode != SQLITE_ROW) {
            return isCorruptionCode(sqlite3_extended_errcode(db)) ? OpenOutcome::Damaged
                                                                  : OpenOutcome::Failed;
        }
        // quick_check gives the single row "ok" for a sound database and otherwise rows that tell
        // of problems, so the first row decides.
        if (check.columnText(0) != "ok") {
            return OpenOutcome::Damaged;
        }
    }
    // No schema is created for a reader. If the tables are absent, preparing the queries fails and
    // lookups find nothing.
    if (access == StoreAccess::ReadOnly) {
        return OpenOutcome::Ready;
    }
    if (sqlite3_exec(db, schemaSql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return isCorruptionCode(sqlite3_extended_errcode(db)) ? OpenOutcome::Damaged
                                                              : OpenOutcome::Failed;
    }
    return OpenOutcome::Ready;
}

// Adds each key on the way down: for "A\B\C" the rows "A", "A\B" and "A\B\C". In the last round
// end is npos and substr takes the whole path. Rows already there are left with their spelling.
// The path must be normalized and not empty, and the caller holds the transaction, so that a
// failed insert midway can be rolled back.
bool SqliteRegistry::insertKeyChain(RootKey root, const std::string& path) {
    for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
        Statement each(db, "INSERT OR IGNORE INTO registry_keys(root, path) VALUES(?1, ?2)",
                       prepared);
        each.bind(1, rootCode(root)).bind(2, std::string_view(path).substr(0, end));
        if (!each.run()) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
    }
}

bool SqliteRegistry::keyExists(RootKey root, std::string_view keyPath) {
    // The temporary path lives to the end of this full expression, long enough for the statement
    // that binds it in place.
    return keyExistsIn(db, prepared, root, normalizeKeyPath(keyPath));
}

bool SqliteRegistry::createKey(RootKey root, std::string_view keyPath) {
    const std::string path = normalizeKeyPath(keyPath);
    if (path.empty()) {
        return db != nullptr;
    }
    Transaction transaction(db, prepared);
    return transaction.ok() && insertKeyChain(root, path) && transaction.commit();
}

bool SqliteRegistry::deleteKey(RootKey root, std::string_view keyPath) {
    const std::string path = normalizeKeyPath(keyPath);
    if (path.empty()) {
        return false;
    }
    // Declared before the statements, so it is destroyed after them: they are reset before a
    // rollback runs. The checks below also run under its write lock, so no other process can add a
    // subkey or remove the key before the deletes.
    Transaction transaction(db, prepared);
    if (!transaction.ok() || !keyExistsIn(db, prepared, root, path) ||
        !subkeys(root, path).empty()) {
        return false;
    }
    Statement values(db, "DELETE FROM registry_values WHERE root = ?1 AND path = ?2", prepared);
    Statement key(db, "DELETE FROM registry_keys WHERE root = ?1 AND path = ?2", prepared);
    values.bind(1, rootCode(root)).bind(2, path);
    key.bind(1, rootCode(root)).bind(2, path);
    return values.run() && key.run() && transaction.commit();
}

std::vector<std::string> SqliteRegistry::subkeys(RootKey root, std::string_view keyPath) {
    const std::string path = normalizeKeyPath(keyPath);
    const std::string prefix = path.empty() ? std::string() : path + "\\";
    // Keeps rows whose rest after the prefix has no further backslash: under "A", the row "A\B"
    // gives "B", while "A\B\C" leaves "B\C" and is dropped. LIKE would read % and _ in a key name
    // as wildcards; comparing substrings does not. The order ignores ASCII case, as path's
    // collation does.
    Statement query(db,
                    "SELECT substr(path, ?3) FROM registry_keys WHERE root = ?1"
                    " AND length(path) > ?4 AND substr(path, 1, ?4) = ?2 COLLATE NOCASE"
                    " AND instr(substr(path, ?3), '\\') = 0 ORDER BY path",
                    prepared);
    query.bind(1, rootCode(root))
        .bind(2, prefix)
        .bind(3, static_cast<int>(prefix.size()) + 1)
        .bind(4, static_cast<int>(prefix.size()));
    std::vector<std::string> names;
    while (query.step() == SQLITE_ROW) {
        names.push_back(query.columnText(0));
    }
    return names;
}

std::optional<std::string> SqliteRegistry::queryValue(RootKey root, std::string_view keyPath,
                                                      std::string_view valueName) {
    const std::string path = normalizeKeyPath(keyPath);
    Statement query(db,
                    "SELECT data FROM registry_values"
                    " WHERE root = ?1 AND path = ?2 AND name = ?3",
                    prepared);
    query.bind(1, rootCode(root)).bind(2, path).bind(3, valueName);
    // A missing key, a missing value and a failed read look the same to the caller; a value stored
    // empty comes back as an empty string instead.
    if (query.step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return query.columnText(0);
}

bool SqliteRegistry::setValue(RootKey root, std::string_view keyPath, std::string_view valueName,
                              std::string_view data) {
    const std::string path = normalizeKeyPath(keyPath);
    Transaction transaction(db, prepared);
    // The key is not created here: it must already have its row, which createKey adds. Only the
    // root needs none.
    if (!transaction.ok() || !keyExistsIn(db, prepared, root, path)) {
        return false;
    }
    // Delete first so that a value keeps the spelling of its newest write.
    Statement old(db, "DELETE FROM registry_values WHERE root = ?1 AND path = ?2 AND name = ?3",
                  prepared);
    old.bind(1, rootCode(root)).bind(2, path).bind(3, valueName);
    Statement insert(db,
                     "INSERT INTO registry_values(root, path, name, data)"
                     " VALUES(?1, ?2, ?3, ?4)",
                     prepared);
    insert.bind(1, rootCode(root)).bind(2, path).bind(3, valueName).bindBlob(4, data);
    // The delete must run first: the old row, matched in any ASCII letter case, would make the
    // insert fail on the primary key.
    return old.run() && insert.run() && transaction.commit();
}

bool SqliteRegistry::deleteValue(RootKey root, std::string_view keyPath,
                                 std::string_view valueName) {
    const std::string path = normalizeKeyPath(keyPath);
    Transaction transaction(db, prepared);
    Statement remove(db, "DELETE FROM registry_values WHERE root = ?1 AND path = ?2 AND name = ?3",
                     prepared);
    remove.bind(1, rootCode(root)).bind(2, path).bind(3, valueName);
    // No row removed means the value was not there: the result is false and the transaction is
    // rolled back.
    return transaction.ok() && remove.run() && sqlite3_changes(db) > 0 && transaction.commit();
}

// The first usable setting wins: KELVANE_REGISTRY names the file itself, the others only the
// folder above kelvane/registry.sqlite. A relative XDG_CONFIG_HOME is passed over in favour of
// HOME, and with neither the path is relative to the working directory. With only HOME=/home/u
// set, the result is /home/u/.config/kelvane/registry.sqlite.
std::filesystem::path defaultRegistryFile() {
    if (const char* named = std::getenv("KELVANE_REGISTRY"); named != nullptr && *named != '\0') {
        return named;
    }
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        config = std::filesystem::path(home) / ".config";
    } else {
        config = ".";
    }
    return config / "kelvane" / "registry.sqlite";
}

} // namespace kelvane
