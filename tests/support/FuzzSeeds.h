// Tests leave small inputs behind as seeds for the fuzz targets: when $KELVANE_FUZZ_CORPUS is
// set, writeFuzzSeed stores the bytes as <corpus>/<target>/<name>.
#pragma once

#include <string_view>

namespace kelvane::test {

void writeFuzzSeed(std::string_view target, std::string_view name, std::string_view bytes);

} // namespace kelvane::test
