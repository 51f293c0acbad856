#include "support/StoreDatabaseBuilder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kelvane::test {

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
