/*
 * Builds SQLite files by running SQL given by the caller, either as a plain database or as a
 * database with a separate write-ahead log. A failed open ends the function through ASSERT_EQ,
 * while refused SQL is recorded as a failure and the work goes on to close the database.
 */
#include "support/StoreDatabaseBuilder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kelvane::test {

namespace {

// The copy into a string supplies the terminating null that sqlite3_exec needs and a string_view
// does not promise.
void run(sqlite3* db, std::string_view sql) {
    char* error = nullptr;
    const std::string text(sql);
    const int status = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(status, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
}

} // namespace

void writeDatabaseWithLog(const std::filesystem::path& file, std::string_view sql,
                          std::string_view logSql) {
    namespace fs = std::filesystem;
    fs::create_directories(file.parent_path());
    // Built under another name and copied while still open: closing would fold the log in.
    const fs::path building = file.parent_path() / (file.filename().string() + ".building");
    const fs::path buildingLog = building.string() + "-wal";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(building.c_str(), &db), SQLITE_OK);
    // With automatic checkpoints off, no commit moves pages from the log into the database
    // unasked.
    run(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    run(db, sql);
    // Moves what sql wrote into the database file and empties the log, so that the log afterwards
    // holds logSql's changes alone.
    run(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    run(db, logSql);
    fs::copy_file(building, file, fs::copy_options::overwrite_existing);
    fs::copy_file(buildingLog, file.string() + "-wal", fs::copy_options::overwrite_existing);
    sqlite3_close(db);
    fs::remove(building);
    fs::remove(buildingLog);
    fs::remove(building.string() + "-shm");
}

void writeDatabase(const std::filesystem::path& file, std::string_view sql) {
    std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const std::string text(sql);
    const int status = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(status, SQLITE_OK) << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

} // namespace kelvane::test
