#include "platform/StoreDatabase.h"

#include <cctype>
#include <cstring>
#include <sqlite3.h>

namespace kelvane {

namespace {

// A damaged file can make a statement run long; this bounds the work of one read.
constexpr int progressCheckEvery = 10000;
constexpr int maxProgressChecks = 20000;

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
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || std::strchr("/-._~", c) != nullptr) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xF];
        }
    }
    return uri + "?mode=ro&immutable=1";
}

class SqliteStoreDatabase final : public StoreDatabase {
public:
    explicit SqliteStoreDatabase(sqlite3* db) : db(db) {
        sqlite3_progress_handler(db, progressCheckEvery, &SqliteStoreDatabase::onProgress, this);
    }
    ~SqliteStoreDatabase() override { sqlite3_close_v2(db); }
    SqliteStoreDatabase(const SqliteStoreDatabase&) = delete;
    SqliteStoreDatabase& operator=(const SqliteStoreDatabase&) = delete;

    std::optional<std::vector<std::string>> columnsOf(std::string_view table) override {
        const std::string sql = "PRAGMA table_info(" + quotedName(table) + ")";
        sqlite3_stmt* stmt = prepare(sql);
        if (stmt == nullptr) {
            return std::nullopt;
        }
        std::vector<std::string> columns;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(stmt, 1);
            columns.emplace_back(name != nullptr ? reinterpret_cast<const char*>(name) : "");
        }
        sqlite3_finalize(stmt);
        if (step != SQLITE_DONE || columns.empty()) {
            return std::nullopt;
        }
        return columns;
    }

    TableRows readRows(std::string_view table, const std::vector<std::string>& columns,
                       std::size_t maxRows) override {
        TableRows read;
        std::string sql = "SELECT ";
        for (std::size_t i = 0; i < columns.size(); ++i) {
            sql += (i > 0 ? ", " : "") + quotedName(columns[i]);
        }
        sql += " FROM " + quotedName(table);
        sqlite3_stmt* stmt = prepare(sql);
        if (stmt == nullptr) {
            read.failure = sqlite3_errmsg(db);
            return read;
        }
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (read.rows.size() == maxRows) {
                read.isCut = true;
                break;
            }
            std::vector<DatabaseValue>& row = read.rows.emplace_back();
            for (int column = 0; column < static_cast<int>(columns.size()); ++column) {
                row.push_back(valueOf(stmt, column));
            }
        }
        if (step != SQLITE_DONE && step != SQLITE_ROW) {
            read.failure = sqlite3_errmsg(db);
        }
        sqlite3_finalize(stmt);
        return read;
    }

private:
    static int onProgress(void* self) {
        return ++static_cast<SqliteStoreDatabase*>(self)->progressChecks > maxProgressChecks ? 1
                                                                                             : 0;
    }

    sqlite3_stmt* prepare(const std::string& sql) {
        progressChecks = 0;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        return stmt;
    }

    static DatabaseValue valueOf(sqlite3_stmt* stmt, int column) {
        switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return std::int64_t{sqlite3_column_int64(stmt, column)};
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt, column);
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
            const void* bytes = sqlite3_column_blob(stmt, column);
            const int length = sqlite3_column_bytes(stmt, column);
            return bytes != nullptr ? std::string(static_cast<const char*>(bytes),
                                                  static_cast<std::size_t>(length))
                                    : std::string();
        }
        default:
            return std::monostate{};
        }
    }

    sqlite3* db;
    int progressChecks = 0;
};

std::unique_ptr<StoreDatabase> opened(sqlite3* db, int status, std::string& failure) {
    if (status != SQLITE_OK) {
        failure = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(status);
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::make_unique<SqliteStoreDatabase>(db);
}

} // namespace

std::unique_ptr<StoreDatabase> openStoreDatabase(const std::filesystem::path& file,
                                                 std::string& failure) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(file, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        failure = std::filesystem::is_symlink(status) ? "is a link" : "is no regular file";
        return nullptr;
    }
    sqlite3* db = nullptr;
    const int opening =
        sqlite3_open_v2(uriOf(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    return opened(db, opening, failure);
}

std::unique_ptr<StoreDatabase> openStoreDatabaseBytes(std::string_view bytes,
                                                      std::string& failure) {
    sqlite3* db = nullptr;
    int status = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    if (status == SQLITE_OK) {
        // SQLite frees the copy with the connection.
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size() + 1));
        if (copy == nullptr) {
            status = SQLITE_NOMEM;
        } else {
            std::memcpy(copy, bytes.data(), bytes.size());
            status =
                sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(bytes.size()),
                                    static_cast<sqlite3_int64>(bytes.size() + 1),
                                    SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
        }
    }
    return opened(db, status, failure);
}

} // namespace kelvane
