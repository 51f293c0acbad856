// The registry kept in one SQLite database file. Several processes may use the same file at
// once (a helper program writes while the wizard waits): every operation is its own
// transaction and waits for a busy database instead of failing.
#pragma once

#include "platform/RegistryStore.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kelvane {

using PreparedStatements = std::map<const char*, sqlite3_stmt*>;

enum class StoreAccess {
    ReadWrite, // a missing store is created; a damaged store of ours is moved aside
    ReadOnly,  // nothing is ever created, changed or moved; a missing store reads as empty
};

class SqliteRegistry final : public RegistryStore {
public:
    // Opens or creates the store. Only a file that is a store of ours (an SQLite database with
    // our tables, or with no tables yet) is ever used. When such a store is damaged it is
    // moved aside (to "<name>.corrupt", or the first free "<name>.corrupt.N") with one warning
    // on stderr, and a new empty store takes its place. Any other file is refused and left
    // exactly as it is: refusal() says why, and the store stays empty. When the location
    // cannot hold a store at all (a folder, no permission) the store stays empty and every
    // operation fails quietly.
    explicit SqliteRegistry(const std::filesystem::path& file,
                            StoreAccess access = StoreAccess::ReadWrite);
    // A private in-memory store, for tests and fuzzing.
    SqliteRegistry();
    ~SqliteRegistry() override;
    SqliteRegistry(const SqliteRegistry&) = delete;
    SqliteRegistry& operator=(const SqliteRegistry&) = delete;

    bool isOpen() const { return db != nullptr; }
    // Why the named file was not used as a store, when it is some other file.
    const std::optional<std::string>& refusal() const { return refusalText; }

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
    enum class OpenOutcome { Ready, Damaged, Foreign, Failed };
    OpenOutcome openAndPrepare(const std::string& name, StoreAccess access, bool mayCreate);
    void closeDatabase();
    bool insertKeyChain(RootKey root, const std::string& keyPath);
    sqlite3* db = nullptr;
    // The statements the operations use, prepared once, by the address of their text.
    PreparedStatements prepared;
    std::optional<std::string> refusalText;
};

// The store file used when none is named: $KELVANE_REGISTRY, else
// $XDG_CONFIG_HOME/kelvane/registry.sqlite (~/.config when XDG_CONFIG_HOME is not set).
std::filesystem::path defaultRegistryFile();

} // namespace kelvane
