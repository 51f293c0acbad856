// The registry kept in one SQLite database file. Several processes may use the same file at
// once (a helper program writes while the wizard waits): every operation is its own
// transaction and waits for a busy database instead of failing.
#pragma once

#include "platform/RegistryStore.h"

#include <filesystem>
#include <memory>

struct sqlite3;

namespace kelvane {

class SqliteRegistry final : public RegistryStore {
public:
    // Opens or creates the store. A file that is not a usable store is moved aside (to
    // "<name>.corrupt", or the first free "<name>.corrupt.N") with one warning on stderr, and
    // a new empty store takes its place. When the file cannot be opened at all the store
    // stays empty and every operation fails quietly.
    explicit SqliteRegistry(const std::filesystem::path& file);
    // A private in-memory store, for tests and fuzzing.
    SqliteRegistry();
    ~SqliteRegistry() override;
    SqliteRegistry(const SqliteRegistry&) = delete;
    SqliteRegistry& operator=(const SqliteRegistry&) = delete;

    bool isOpen() const { return db != nullptr; }

    bool keyExists(RootKey root, std::string_view keyPath) override;
    bool createKey(RootKey root, std::string_view keyPath) override;
    bool deleteKey(RootKey root, std::string_view keyPath) override;
    std::vector<std::string> subkeys(RootKey root, std::string_view keyPath) override;
    std::optional<std::string> queryValue(RootKey root, std::string_view keyPath,
                                          std::string_view valueName) override;
    bool setValue(RootKey root, std::string_view keyPath, std::string_view valueName,
                  std::string_view data) override;
    bool deleteValue(RootKey root, std::string_view keyPath, std::string_view valueName) override;

private:
    enum class OpenOutcome { Ready, Damaged, Failed };
    OpenOutcome openAndPrepare(const std::string& name);
    void closeDatabase();
    bool insertKeyChain(RootKey root, const std::string& keyPath);
    sqlite3* db = nullptr;
};

// The store file used when none is named: $KELVANE_REGISTRY, else
// $XDG_CONFIG_HOME/kelvane/registry.sqlite (~/.config when XDG_CONFIG_HOME is not set).
std::filesystem::path defaultRegistryFile();

} // namespace kelvane
