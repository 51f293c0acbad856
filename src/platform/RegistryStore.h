// The registry: a tree of keys under a few roots, each key holding named text values.
// Keys and value names compare without regard to ASCII case; a key path separates its
// levels with backslashes ("KVRawMails\LogCount"). A key exists on its own, with or
// without values. This is the small interface the settings layer needs; the SQLite store
// implements it for real runs and tests can supply their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

enum class RootKey { ClassesRoot, LocalMachine };

class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    virtual bool keyExists(RootKey root, std::string_view keyPath) = 0;
    // Creates the key and every missing parent. True when the key exists afterwards.
    virtual bool createKey(RootKey root, std::string_view keyPath) = 0;
    // Deletes a key with its values; refused (false) while the key has subkeys.
    virtual bool deleteKey(RootKey root, std::string_view keyPath) = 0;
    // Names of the direct subkeys, as they were created.
    virtual std::vector<std::string> subkeys(RootKey root, std::string_view keyPath) = 0;

    // The stored data of a value, or nothing when the key or the value is missing.
    virtual std::optional<std::string> queryValue(RootKey root, std::string_view keyPath,
                                                  std::string_view valueName) = 0;
    // Stores a value under an existing key, replacing any value of that name.
    virtual bool setValue(RootKey root, std::string_view keyPath, std::string_view valueName,
                          std::string_view data) = 0;
    virtual bool deleteValue(RootKey root, std::string_view keyPath,
                             std::string_view valueName) = 0;
};

// A key path in the stored form: no leading, trailing or doubled separators.
std::string normalizeKeyPath(std::string_view keyPath);

} // namespace kelvane
