// The checksum printed with each written file, against the published SHA-256 test vectors (the
// 56-byte one fills the last block so that the length needs a block of its own), given whole,
// in pieces and as a file.
#include "job/Sha256.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

std::string hexOf(const std::array<std::uint8_t, 32>& digest) {
    std::string hex;
    for (const std::uint8_t byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 0x0F];
    }
    return hex;
}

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
        // The same in uneven pieces, by either block function, and from a file.
        for (const Sha256::BlockFunction function :
             {Sha256::BlockFunction::Fastest, Sha256::BlockFunction::Portable}) {
            Sha256 pieces(function);
            for (std::size_t at = 0; at < row.input.size(); at += 7) {
                pieces.update(std::string_view(row.input).substr(at, 7));
            }
            EXPECT_EQ(hexOf(pieces.finish()), row.digest);
        }
        test::TempDir folder;
        test::writeWholeFile(folder / "input", row.input);
        EXPECT_EQ(sha256HexOfFile(folder / "input"), row.digest);
    }
    EXPECT_EQ(sha256HexOfFile("/nonexistent/input"), std::nullopt);
}

// The processor's instructions (where it has them) and the portable function agree on every
// length around the block and padding borders, and on bytes of every value.
TEST(Sha256, bothBlockFunctionsGiveTheSameDigests) {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes += static_cast<char>((i * 167 + i / 256) & 0xFF);
    }
    for (const std::size_t length :
         {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096}) {
        SCOPED_TRACE(length);
        const std::string_view input = std::string_view(bytes).substr(0, length);
        Sha256 fastest(Sha256::BlockFunction::Fastest);
        Sha256 portable(Sha256::BlockFunction::Portable);
        fastest.update(input.substr(0, length / 3));
        fastest.update(input.substr(length / 3));
        portable.update(input);
        EXPECT_EQ(fastest.finish(), portable.finish());
    }
}

} // namespace
} // namespace kelvane
