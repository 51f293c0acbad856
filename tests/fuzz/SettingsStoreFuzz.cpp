// Value handling of the settings store: any key path, value name and text, written and read
// back through the forgiving read/write pair. Input: key path, '\n', value name, '\n', text.
#include "FuzzCheck.h"
#include "job/SettingsStore.h"
#include "platform/SqliteRegistry.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

// One store serves many inputs and is made anew every so often: opening a store costs more
// than an input does, and the keys that every input leaves behind would otherwise pile up for
// the whole campaign, slowing every later input and growing without end.
KELVANE_FUZZ_CHECK kelvane::SqliteRegistry& sharedStore() {
    static std::optional<kelvane::SqliteRegistry> registry;
    static unsigned inputs = 0;
    if (!registry || ++inputs % 1024 == 0) {
        registry.reset();
        registry.emplace();
    }
    return *registry;
}

} // namespace

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    kelvane::SqliteRegistry& registry = sharedStore();
    kelvane::SettingsStore settings(registry);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\n');
    const std::size_t second =
        first == std::string_view::npos ? first : input.find('\n', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    const std::string_view key = input.substr(0, first);
    const std::string_view name = input.substr(first + 1, second - first - 1);
    const std::string_view text = input.substr(second + 1);

    settings.writeSetting(kelvane::RootKey::ClassesRoot, key, name, text);
    const std::string read = settings.readSetting(kelvane::RootKey::ClassesRoot, key, name);
    // What comes back is never longer than the limit and is a prefix of what was written.
    if (read.size() >= kelvane::settingReadLimit || text.substr(0, read.size()) != read) {
        std::abort();
    }
    // A text within the limit always reads back, up to its first NUL.
    if (text.size() < kelvane::settingReadLimit && read != text.substr(0, text.find('\0'))) {
        std::abort();
    }
    registry.deleteValue(kelvane::RootKey::ClassesRoot, key, name);
    return 0;
}
