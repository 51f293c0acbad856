// The mail search finds an index by either version of its signature: "V#05" indexes (UTF-16
// texts) were passed over before, and their mails lost.
#include "MailSearchHarness.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using namespace test;

constexpr std::uint64_t S = 512;

TEST(IndexVersionSearch, findsTheMailsOfAnIndexOfEitherVersion) {
    const std::vector<std::string> messages = {
        makeMessage(0, {FirstHeader::MimeDate, true, 300, false}),
        makeMessage(1, {FirstHeader::MimeMessageId, true, 410, true})};
    for (const char version : {'4', '5'}) {
        SCOPED_TRACE(version);
        MailImageBuilder image(1200);
        image.putIndex(100, recordsFor(messages));
        image.put(100 * S + 3, std::string(1, version)); // "V#04" or "V#05"
        image.putMessages(300 * S, messages);
        MailSearchHarness search;
        search.attach(image.take());
        search.run(0, 1200);
        EXPECT_EQ(search.mails(), messages);
    }
}

} // namespace
} // namespace kelvane
