// The product's settings and every other registry value the system reads or writes, through
// two operations with a forgiving contract: a read that fails in any way gives the empty text,
// a write that fails changes nothing and says nothing.
#pragma once

#include "platform/RegistryStore.h"

#include <string>
#include <string_view>

namespace kelvane {

// The product key directly under the classes root, and its values.
inline constexpr std::string_view productKeyName = "KVINCR";
inline constexpr std::string_view installFolderValue = "FilePath";
inline constexpr std::string_view reportFileValue = "RPTFile";
inline constexpr std::string_view languageFileValue = "LngFile";

// Where the operating system keeps the registered owner and organisation, under the local
// machine: the key of the NT family and that of the 9x family.
inline constexpr std::string_view registrationKeyNT =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr std::string_view registrationKey9x =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
inline constexpr std::string_view registeredOwnerValue = "RegisteredOwner";
inline constexpr std::string_view registeredOrganizationValue = "RegisteredOrganization";

// A value read holds at most this many bytes, its terminating NUL included.
inline constexpr std::size_t settingReadLimit = 260;

class SettingsStore {
public:
    explicit SettingsStore(RegistryStore& registry) : registry(registry) {}

    // The text of a value up to its first NUL; empty when the key or value is missing or the
    // value (with its terminating NUL) is larger than 260 bytes.
    std::string readSetting(RootKey root, std::string_view subkey, std::string_view valueName);
    // Creates the key and its parents when needed and stores the text; silent on failure.
    void writeSetting(RootKey root, std::string_view subkey, std::string_view valueName,
                      std::string_view text);

    std::string readProductSetting(std::string_view valueName) {
        return readSetting(RootKey::ClassesRoot, productKeyName, valueName);
    }
    void writeProductSetting(std::string_view valueName, std::string_view text) {
        writeSetting(RootKey::ClassesRoot, productKeyName, valueName, text);
    }

    RegistryStore& store() { return registry; }

private:
    RegistryStore& registry;
};

} // namespace kelvane
