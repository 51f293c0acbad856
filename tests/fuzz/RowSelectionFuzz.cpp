// `--save` row lists come from the user: any text gives a selection or none; a selection never
// names row 0, never reports a highest row below a row it names, and picks from a list only
// rows that exist, each once and in order.
#include "FuzzCheck.h"
#include "cli/RowSelection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane::cli;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<RowSelection> selection = parseRowSelection(text);
    if (!selection) {
        return 0;
    }
    const std::size_t highest = highestRow(*selection);
    for (const auto& [first, last] : selection->ranges) {
        if (first == 0 || first > last || last > highest) {
            std::abort();
        }
    }
    // A list a little shorter than the selection reaches: only its rows, ascending, no repeats.
    const std::size_t rowCount = highest > 2 ? highest - 2 : highest;
    if (rowCount > (std::size_t{1} << 16)) {
        return 0; // the picking is linear in the rows; a huge list adds nothing
    }
    const std::vector<std::size_t> rows = selectedRows(*selection, rowCount);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (rows[index] >= rowCount || (index > 0 && rows[index] <= rows[index - 1])) {
            std::abort();
        }
    }
    return 0;
}
