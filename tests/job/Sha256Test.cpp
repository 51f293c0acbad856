// The checksum printed with each written file, against the published SHA-256 test vectors (the
// 56-byte one fills the last block so that the length needs a block of its own), given whole,
// in pieces and as a file.
#include "job/Sha256.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(Sha256, matchesTheStandardTestVectors) {
    struct Row {
        std::string input;
        const char* digest;
    };
    const Row rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input.substr(0, 20));
        EXPECT_EQ(sha256Hex(row.input), row.digest);
        // The same in uneven pieces, and from a file.
        Sha256 pieces;
        for (std::size_t at = 0; at < row.input.size(); at += 7) {
            pieces.update(std::string_view(row.input).substr(at, 7));
        }
        std::string hex;
        for (const std::uint8_t byte : pieces.finish()) {
            hex += "0123456789abcdef"[byte >> 4];
            hex += "0123456789abcdef"[byte & 0x0F];
        }
        EXPECT_EQ(hex, row.digest);
        test::TempDir folder;
        test::writeWholeFile(folder / "input", row.input);
        EXPECT_EQ(sha256HexOfFile(folder / "input"), row.digest);
    }
    EXPECT_EQ(sha256HexOfFile("/nonexistent/input"), std::nullopt);
}

} // namespace
} // namespace kelvane
