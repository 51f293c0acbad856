// The bundled sample disk gives back every mail and contact it holds.
#include "raw/SampleImage.h"

#include "MailSearchHarness.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Each search gets a harness of its own, so the single recovered file expected of the contact
// search is not mixed with the mail search's files.
TEST(SampleImage, givesBackItsMailsByteExactAndItsAddressBook) {
    test::MailSearchHarness search;
    search.attach(test::MemoryDisk(sampleImageBytes()));
    search.run(0, sampleImageSectors);
    EXPECT_EQ(search.mails(), sampleMessages());

    test::MailSearchHarness contacts;
    contacts.attach(test::MemoryDisk(sampleImageBytes()));
    contacts.prepare(0, sampleImageSectors);
    // The contact search is called directly, on a context that borrows the harness's job, reader,
    // texts and control, so its result is read from the same job afterwards.
    RawSearchContext context{contacts.job, contacts.reader, contacts.texts, contacts.control};
    searchAddressBooks(context);
    ASSERT_EQ(contacts.job.filesRecovered, 1);
    const std::string listing = test::readWholeFile(contacts.out / "KVAddBook0.txt");
    for (const std::string& name : sampleContactNames()) {
        // The space after the name keeps a longer name that begins with this one from matching.
        EXPECT_NE(listing.find("Display Name : " + name + " "), std::string::npos) << name;
    }
}

TEST(SampleImage, startsWithAPartitionTable) {
    const std::vector<std::byte> image = sampleImageBytes();
    EXPECT_EQ(image[510], std::byte{0x55});
    EXPECT_EQ(image[511], std::byte{0xAA});
    EXPECT_EQ(image[446 + 4], std::byte{0x0C}); // FAT32 with LBA addressing
    // The sector number is little-endian: 0x00 then 0x08 reads as 0x0800, which is 2048.
    EXPECT_EQ(image[446 + 8], std::byte{0x00});
    EXPECT_EQ(image[446 + 9], std::byte{0x08}); // first sector 2048
}

} // namespace
} // namespace kelvane
