// A carved mail kept only because its length ends it where the next mail of its chain begins
// says so in both manifests, beside that find alone.
#include "cli/RescueManifest.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// Fills a rescue result by hand with two whole finds from disk sectors, alike but for the subject,
// the offset, the file name and the flag, and passes it to both manifest writers. The collecting
// lambda gives a writer a sink that joins the pieces into one string. The offsets 1000 and 2000
// then tell the flagged find from the plain one.
TEST(RescueManifestNote, aMailPlacedByTheNextMailSaysSoAtItsFind) {
    RescueResult result;
    for (const bool isPlacedByNextMail : {true, false}) {
        FoldedMail mail;
        mail.headers.subject = isPlacedByNextMail ? "placed" : "checked";
        MailFind find;
        find.source = MailSource::Sectors;
        find.whole = true;
        find.offset = isPlacedByNextMail ? 1000 : 2000;
        find.indexSector = 7;
        find.isPlacedByNextMail = isPlacedByNextMail;
        find.file = "/out/mails/carved/index-at-sector-7/eml" + std::to_string(find.offset);
        mail.finds.push_back(find);
        result.mails.push_back(mail);
        // The totals are kept by hand beside the finds; this one ends at 2.
        ++result.perSource[2].whole;
    }
    const auto collect = [&result](auto write) {
        std::string written;
        EXPECT_TRUE(write(result, "/out", [&written](std::string_view piece) {
            written += piece;
            return true;
        }));
        return written;
    };

    const std::string text = collect(cli::writeRescueManifestText);
    const std::string note =
        "placed by its length: it ends where the next mail of its index's chain begins";
    EXPECT_NE(text.find("  Subject: placed\r\n  found: sectors: disk byte 1000, index at sector "
                        "7, " +
                        note + "\r\n"),
              std::string::npos)
        << text;
    // The line break straight after the 7 rules the note out here: with one, a comma would follow.
    EXPECT_NE(text.find("  found: sectors: disk byte 2000, index at sector 7\r\n"),
              std::string::npos)
        << text;

    const std::string json = collect(cli::writeRescueManifestJson);
    const std::string noted = "\"indexSector\": 7, \"note\": \"" + note + "\"";
    const std::size_t at = json.find(noted);
    ASSERT_NE(at, std::string::npos) << json;
    // Searching on from at + 1 skips the match already found, so a second note fails the test.
    EXPECT_EQ(json.find(noted, at + 1), std::string::npos) << json;
    EXPECT_LT(json.find("\"diskOffset\": 1000"), at);
    EXPECT_GT(json.find("\"diskOffset\": 2000"), at);
}

} // namespace
} // namespace kelvane
