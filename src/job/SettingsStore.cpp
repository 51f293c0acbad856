#include "job/SettingsStore.h"

namespace kelvane {

std::string SettingsStore::readSetting(RootKey root, std::string_view subkey,
                                       std::string_view valueName) {
    const std::optional<std::string> data = registry.queryValue(root, subkey, valueName);
    // A registry string is stored with its terminating NUL, which counts against the limit.
    if (!data || data->size() + 1 > settingReadLimit) {
        return {};
    }
    return data->substr(0, data->find('\0'));
}

void SettingsStore::writeSetting(RootKey root, std::string_view subkey, std::string_view valueName,
                                 std::string_view text) {
    if (registry.createKey(root, subkey)) {
        registry.setValue(root, subkey, valueName, text);
    }
}

} // namespace kelvane
