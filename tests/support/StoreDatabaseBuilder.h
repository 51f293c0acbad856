// IncrediMail 2 store databases for tests, made by code with SQLite: the tables as the store
// keeps them, filled by the SQL a test gives (hostile values included).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelvane::test {

// The store's tables. Location has no type of its own, so a text stays a text.
inline constexpr std::string_view storeSchemaSql =
    "CREATE TABLE Containers(ContainerID INTEGER, ParentContainerID INTEGER, IndexInParent "
    "INTEGER, Label TEXT, FileName TEXT, MsgsCount INTEGER);"
    "CREATE TABLE Headers(HeaderID INTEGER, ContainerID INTEGER, Subject TEXT, Location, MsgPos "
    "INTEGER, LightMsgSize INTEGER, Deleted INTEGER, Account TEXT);"
    "CREATE TABLE CommonData(CommonField TEXT, CommonValue TEXT);";

// Makes the database `file` by running `sql`; fails the test when SQLite refuses it.
void writeDatabase(const std::filesystem::path& file, std::string_view sql);

// Makes `file` in write-ahead-log mode as a store left open would leave it: what `sql` wrote
// is in the database file, what `logSql` wrote after is only in "<file>-wal" beside it.
void writeDatabaseWithLog(const std::filesystem::path& file, std::string_view sql,
                          std::string_view logSql);

} // namespace kelvane::test
