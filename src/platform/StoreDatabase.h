// A mail store's own database (a SQLite file), only ever read: opened read-only and immutable,
// so that not even a journal or a lock is written beside it and a write-ahead log beside it is
// never folded in. The engine asks for the columns of a table and for its rows; the SQL stays
// here.
//
// The file is untrusted, and SQLite computes what a schema says: a view or a computed column
// can make a value of any size from a few bytes, a column added with a long default gives it
// to every older row, a recursive view never ends. So only rows stored in ordinary tables are
// read, SQLite holds no value longer than a cap (a longer one is left out of its row), a text
// is kept to a shorter cap and all texts of one database to a budget, and every read has a
// budget of SQLite steps, which also looks at a stop check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvane {

// One cell: NULL, an integer, a real, or a text (a blob comes as its bytes).
using DatabaseValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct StoreDatabaseLimits {
    // SQLite holds no text or blob longer than this; such a value is left out of its row.
    std::size_t maxValueBytes = 1024 * 1024;
    // A text or blob is kept to this many bytes (a text cut at a character's start).
    std::size_t maxTextBytes = 64 * 1024;
    // All the texts kept from one database; past it, texts are kept empty.
    std::uint64_t maxKeptTextBytes = 256ULL * 1024 * 1024;
    // A read of up to n rows may take baseSteps + n * stepsPerRow steps of SQLite's engine;
    // a plain row takes about three steps plus one for each column.
    std::uint64_t baseSteps = 10'000'000;
    std::uint64_t stepsPerRow = 64;
};

struct TableColumn {
    std::string name;
    bool isComputed = false; // worked out on each read from an expression, not stored
};

// What a read of a table's rows came to.
struct TableRead {
    std::size_t rowCount = 0; // rows given
    // Why the rows ended early (a damaged file, the read's step budget, a stop); empty when
    // they did not.
    std::string failure;
    bool isStopped = false;            // the stop check ended it
    bool isCut = false;                // more rows than were asked for
    std::uint64_t valuesLeftOut = 0;   // longer than maxValueBytes: given as NULL
    std::uint64_t textsCut = 0;        // longer than maxTextBytes: given cut
    std::uint64_t textsOverBudget = 0; // past maxKeptTextBytes: given empty
};

// A row's cells, in the order of the columns asked for; the callee may move them away.
using TableRow = std::vector<DatabaseValue>;

class StoreDatabase {
public:
    virtual ~StoreDatabase() = default;
    // Why the rows of `table` cannot be read: there is no such table, or it is a view or a
    // virtual table, whose rows are computed rather than stored. Nothing for an ordinary table.
    virtual std::optional<std::string> tableProblem(std::string_view table) = 0;
    // The table's columns; nothing when there is no such table or the schema cannot be read.
    virtual std::optional<std::vector<TableColumn>> columnsOf(std::string_view table) = 0;
    // Gives up to `maxRows` rows of the named stored columns, in the table's own order, one by
    // one to `onRow`, which keeps what it needs of each.
    virtual TableRead readRows(std::string_view table, const std::vector<std::string>& columns,
                               std::size_t maxRows,
                               const std::function<void(TableRow&)>& onRow) = 0;
    // Asked now and then during every read; when it says true the read ends as stopped.
    virtual void stopWhen(std::function<bool()> stopAsked) = 0;
    virtual const StoreDatabaseLimits& limitsOf() const = 0;
};

// The database file at `file`, when it is a regular file (not a link) that opens as one;
// otherwise nothing, with the reason.
std::unique_ptr<StoreDatabase> openStoreDatabase(const std::filesystem::path& file,
                                                 std::string& failure,
                                                 const StoreDatabaseLimits& limits = {});
// A database held in memory, read the same way (the fuzz target's input).
std::unique_ptr<StoreDatabase> openStoreDatabaseBytes(std::string_view bytes, std::string& failure,
                                                      const StoreDatabaseLimits& limits = {});

} // namespace kelvane
