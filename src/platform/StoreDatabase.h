// A mail store's own database (a SQLite file), only ever read: opened read-only and immutable,
// so that not even a journal or a lock is written beside it. The engine asks for the columns of
// a table and for its rows; the SQL stays here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvane {

// One cell: NULL, an integer, a real, or a text (a blob comes as its bytes).
using DatabaseValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct TableRows {
    std::vector<std::vector<DatabaseValue>> rows; // in the table's own order
    std::string failure; // why the rows ended early (a damaged file); empty when they did not
    bool isCut = false;  // more rows than were asked for
};

class StoreDatabase {
public:
    virtual ~StoreDatabase() = default;
    // The names of the table's columns; nothing when there is no such table or the schema
    // cannot be read.
    virtual std::optional<std::vector<std::string>> columnsOf(std::string_view table) = 0;
    // Up to `maxRows` rows of the named columns (which columnsOf has given).
    virtual TableRows readRows(std::string_view table, const std::vector<std::string>& columns,
                               std::size_t maxRows) = 0;
};

// The database file at `file`, when it is a regular file (not a link) that opens as one;
// otherwise nothing, with the reason.
std::unique_ptr<StoreDatabase> openStoreDatabase(const std::filesystem::path& file,
                                                 std::string& failure);
// A database held in memory, read the same way (the fuzz target's input).
std::unique_ptr<StoreDatabase> openStoreDatabaseBytes(std::string_view bytes, std::string& failure);

} // namespace kelvane
