// The engine's search against the straightforward one on generated images: several mailboxes,
// fragmented message files, decoy headers, older copies, stray records and unreadable sectors.
// Both must write the same files with the same bytes and accept the same headers.
#include "MailSearchHarness.h"
#include "ReferenceMailSearch.h"

#include <gtest/gtest.h>
#include <random>

namespace kelvane {
namespace {

using namespace test;

// Compares two mail searches on 60 generated disks. randomImage() builds a disk from a seed, and
// the test gives a copy to each of two harnesses, so the searches share no disk, job or output
// folder. Both outcomes are then compared by mail bytes, shown offsets, file count and first data
// sector. What the right mails are is not worked out here: the reference search is the measure.
constexpr std::uint64_t S = 512;
constexpr std::uint64_t diskSectors = 5000;

MemoryDisk randomImage(std::uint32_t seed) {
    std::mt19937 random(seed);
    // Both ends are included and low must not exceed high. The generator's state moves on with
    // each draw, so adding or reordering draws changes the images of all seeds.
    const auto pick = [&](std::uint64_t low, std::uint64_t high) {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(random);
    };
    MailImageBuilder image(diskSectors);
    int number = 0;
    std::vector<std::string> all;
    const std::uint64_t mailboxes = pick(1, 3);
    for (std::uint64_t box = 0; box < mailboxes; ++box) {
        std::vector<std::string> messages;
        const std::uint64_t count = pick(1, 12);
        for (std::uint64_t i = 0; i < count; ++i) {
            MessageOptions options;
            options.firstHeader = static_cast<FirstHeader>(pick(0, 3));
            options.fromIncrediMail = pick(0, 3) != 0;
            options.bodyBytes = pick(0, 1) ? pick(10, 600) : pick(600, 4000);
            options.withAttachment = pick(0, 4) == 0;
            messages.push_back(makeMessage(number++, options));
        }
        std::vector<IndexRecordSpec> records = recordsFor(messages, {pick(60, 512), pick(60, 512)});
        // About one index in six gets a stray record, of length 0 or 600000. There is at least one
        // message per mailbox, so size() - 1 does not wrap around.
        if (pick(0, 5) == 0) {
            records.insert(records.begin() +
                               static_cast<std::ptrdiff_t>(pick(0, records.size() - 1)),
                           {pick(0, 1) ? 600000 : 0, 100});
        }
        image.putIndex(pick(0, diskSectors - 60), records, pick(12, 520));
        // The message file, whole or in two fragments.
        const std::size_t split = pick(0, 2) == 0 ? pick(0, messages.size()) : messages.size();
        std::uint64_t at = pick(0, diskSectors - 40) * S;
        std::uint64_t before = 0;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            if (i == split && i != 0) {
                // The new fragment starts in another sector but keeps the in-sector offset: after
                // 1300 bytes it begins at 1300 - 2 * 512 = 276.
                at = pick(0, diskSectors - 40) * S + before % S;
            }
            image.put(at, messages[i]);
            at += messages[i].size();
            before += messages[i].size();
        }
        all.insert(all.end(), messages.begin(), messages.end());
    }
    for (std::uint64_t i = pick(0, 4); i > 0; --i) { // decoys and older copies
        const std::string& copy = all[pick(0, all.size() - 1)];
        // Half of the copies start on a sector, the others at a random byte of one; a copy cut to
        // 40 bytes is a header start without its mail.
        image.put(pick(0, diskSectors - 20) * S + (pick(0, 1) ? 0 : pick(0, 511)),
                  pick(0, 1) ? copy : copy.substr(0, 40));
    }
    MemoryDisk disk = image.take();
    // A message file placed near the end can need more sectors than remain, so the disk is set
    // back to exactly 5000.
    disk.data().resize(diskSectors * S);
    for (std::uint64_t i = pick(0, 3); i > 0; --i) {
        disk.failSector(pick(0, diskSectors - 1));
    }
    return disk;
}

struct Outcome {
    std::vector<std::string> mails;
    std::vector<std::string> offsets;
    int filesRecovered;
    std::uint64_t firstDataSector;
};

TEST(MailSearchEquivalence, writesTheSameFilesAsTheStraightforwardSearch) {
    int mailsSeen = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const MemoryDisk disk = randomImage(seed);
        // Some seeds narrow the range: seed 4 starts at sector 28, seed 5 ends at 4985, and seed
        // 20 does both.
        const std::uint64_t start = seed % 4 == 0 ? seed * 7 : 0;
        const std::uint64_t end = seed % 5 == 0 ? diskSectors - seed * 3 : diskSectors;

        MailSearchHarness engine;
        engine.attach(disk);
        engine.run(start, end);

        MailSearchHarness reference;
        reference.attach(disk);
        // The reference search takes the job itself, so only the range and the output folder are
        // set up, without running the engine.
        reference.prepare(start, end);
        const std::uint64_t referenceFirstData =
            referenceMailSearch(reference.job, reference.reader, reference.view);

        const Outcome ours{engine.mails(), engine.view.foundOffsets(), engine.job.filesRecovered,
                           engine.result.firstDataSector};
        const Outcome theirs{reference.mails(), reference.view.foundOffsets(),
                             reference.job.filesRecovered, referenceFirstData};
        EXPECT_EQ(ours.mails, theirs.mails);
        EXPECT_EQ(ours.offsets, theirs.offsets);
        EXPECT_EQ(ours.filesRecovered, theirs.filesRecovered);
        EXPECT_EQ(ours.firstDataSector, theirs.firstDataSector);
        // Two searches that both find nothing would agree as well, so the total is checked after
        // the loop.
        mailsSeen += ours.filesRecovered;
    }
    EXPECT_GT(mailsSeen, 100); // the images do hold mailboxes the searches find
}

} // namespace
} // namespace kelvane
