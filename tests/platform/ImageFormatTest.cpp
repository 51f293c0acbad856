// What a disk file holds is told from its bytes, a split image from its first piece's name
// with the second piece beside it; a VMDK whose descriptor names a file outside its folder is
// refused before any library opens it.
#include "platform/ImageFormat.h"

#include "platform/VmdkDescriptor.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Each row writes its file, and the files beside it, into a folder of its own, so the answer can
// rest only on the bytes, the name and the neighbours that the row states.
TEST(ImageFormat, isToldFromTheContentAndASplitImageFromItsPieces) {
    const std::string sector(512, 'x');
    struct Row {
        const char* name;
        std::string file;
        std::string bytes;
        std::vector<std::string> beside; // other files in the folder
        ImageFormat expected;
    };
    // The marks that end in a zero byte are built with an explicit length of 8. Without it the
    // string would stop at that zero and hold 7 bytes. In the fixed VHD row the footer is 8 mark
    // bytes plus 504 of filler, so it fills exactly the last 512 of 1024 bytes.
    const std::vector<Row> rows = {
        {"plain bytes", "disk.img", sector + sector, {}, ImageFormat::Raw},
        {"an EWF segment named like a raw image",
         "disk.img",
         std::string("EVF\x09\x0d\x0a\xff\x00", 8) + sector,
         {},
         ImageFormat::Ewf},
        {"an EWF2 segment",
         "disk.Ex01",
         std::string("EVF2\x0d\x0a\x81\x00", 8) + sector,
         {},
         ImageFormat::Ewf},
        {"a sparse VMDK extent", "disk.bin", "KDMV" + sector, {}, ImageFormat::Vmdk},
        {"a VHDX", "disk.vhdx", "vhdxfile" + sector, {}, ImageFormat::Vhdx},
        {"a fixed VHD: raw sectors, then its footer",
         "disk.raw",
         sector + "conectix" + sector.substr(8),
         {},
         ImageFormat::Vhd},
        {"an AFF", "disk.aff", std::string("AFF10\x0d\x0a\x00", 8) + sector, {}, ImageFormat::Aff},
        {"a first piece beside its second",
         "disk.001",
         sector,
         {"disk.002"},
         ImageFormat::SplitRaw},
        {"a .001 alone is a raw image", "disk.001", sector, {}, ImageFormat::Raw},
        {"a container mark wins over the piece name",
         "disk.001",
         std::string("EVF\x09\x0d\x0a\xff\x00", 8) + sector,
         {"disk.002"},
         ImageFormat::Ewf},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh folder for each row matters: a disk.002 left by an earlier row would turn the
        // lone disk.001 into a split image.
        test::TempDir folder;
        test::writeWholeFile(folder / row.file, row.bytes);
        for (const std::string& other : row.beside) {
            test::writeWholeFile(folder / other, sector);
        }
        EXPECT_EQ(detectImageFormat(folder / row.file), row.expected);
    }
}

TEST(VmdkDescriptor, takesOnlyExtentsBesideTheDescriptor) {
    // The second extent line is indented and must still count, while the quoted text on the ddb
    // line must not be taken for a file name.
    const std::string descriptor = "# Disk DescriptorFile\nversion=1\n"
                                   "RW 2048 SPARSE \"disk-s001.vmdk\"\n"
                                   "  RDONLY 2048 FLAT \"flat.bin\" 0\n"
                                   "ddb.comment = \"not an extent\"\n";
    EXPECT_EQ(vmdkExtentNames(descriptor),
              (std::vector<std::string>{"disk-s001.vmdk", "flat.bin"}));

    struct Row {
        const char* name;
        std::string extent;
        bool createIt;
        const char* problem; // part of the reason; empty when it is accepted
    };
    // The two paths that lead outside are refused for where they point, so the test creates no
    // file for them. Only the last row gets as far as a file that is not there.
    for (const Row& row : {Row{"beside it", "flat.bin", true, ""},
                           Row{"an absolute path", "/etc/passwd", false, "outside its folder"},
                           Row{"up a level", "../flat.bin", false, "outside its folder"},
                           Row{"missing", "gone.bin", false, "not a regular file beside it"}}) {
        SCOPED_TRACE(row.name);
        test::TempDir folder;
        if (row.createIt) {
            test::writeWholeFile(folder / row.extent, std::string(512, '\0'));
        }
        test::writeWholeFile(folder / "disk.vmdk",
                             "# Disk DescriptorFile\nRW 1 FLAT \"" + row.extent + "\" 0\n");
        const std::optional<std::string> problem = vmdkExtentProblem(folder / "disk.vmdk");
        // An accepted row needs its own check, because searching for an empty text succeeds in any
        // string and would let a refusal pass.
        if (*row.problem == '\0') {
            EXPECT_EQ(problem, std::nullopt);
        } else {
            ASSERT_TRUE(problem.has_value());
            EXPECT_NE(problem->find(row.problem), std::string::npos) << *problem;
        }
    }
}

} // namespace
} // namespace kelvane
