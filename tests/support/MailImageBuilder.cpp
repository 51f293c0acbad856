/*
 * Composes numbered mail texts and lays them, with the index records that give their lengths, onto
 * an in-memory disk at chosen byte offsets. makeMessage supplies the texts, recordsFor turns their
 * sizes into records, and putIndex and putMessages place the two sides independently of each
 * other. putIndex, putRecords and putMessages return where each item begins, so a test can compare
 * these offsets with what a search finds.
 */
#include "support/MailImageBuilder.h"

#include "job/MailIndexLayout.h"

namespace kelvane::test {

namespace {

std::string firstHeaderLines(int number, FirstHeader header) {
    const std::string n = std::to_string(number);
    switch (header) {
    case FirstHeader::MimeDate:
        return "MIME-Version: 1.0\r\nDate: Tue, 3 Mar 2009 10:" + n + " +0100\r\n";
    case FirstHeader::MimeMessageId:
        return "MIME-Version: 1.0\r\nMessage-Id: <" + n + ".im@example.org>\r\n";
    case FirstHeader::ReturnPath:
        return "Return-Path: <sender" + n + "@example.org>\r\nMIME-Version: 1.0\r\n";
    case FirstHeader::Received:
        return "Received: from mx" + n + ".example.org by pop.example.org\r\nMIME-Version: 1.0\r\n";
    }
    return {};
}

} // namespace

std::string makeMessage(int number, const MessageOptions& options) {
    const std::string n = std::to_string(number);
    std::string text = firstHeaderLines(number, options.firstHeader);
    text += options.fromIncrediMail ? "From: IncrediMail user <user@example.org>\r\n"
                                    : "From: Someone <someone" + n + "@example.net>\r\n";
    text += "To: friend@example.org\r\nSubject: Message number " + n + "\r\n";
    if (options.fromIncrediMail) {
        text += "X-Mailer: IncrediMail (5207686)\r\n";
    }
    const std::string boundary = "----=_NextPart_" + n;
    if (options.withAttachment) {
        text += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" +
                boundary + "\r\nContent-Type: text/plain\r\n\r\n";
    } else {
        text += "Content-Type: text/plain\r\n\r\n";
    }
    for (std::size_t i = 0; i < options.bodyBytes; ++i) {
        // Lines hold 63 letters and a bare line feed. The number sets the first letter, so message
        // 1 begins with b and message 2 with c.
        text += i % 64 == 63 ? '\n' : static_cast<char>('a' + (number + i) % 26);
    }
    if (options.withAttachment) {
        text += "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"notes" +
                n + ".txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\nSGVsbG8gd29ybGQh\r\n--" +
                boundary + "--\r\n";
    }
    return text;
}

std::vector<IndexRecordSpec> recordsFor(const std::vector<std::string>& messages,
                                        const std::vector<std::size_t>& recordSizes) {
    std::vector<IndexRecordSpec> records;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // Sizes repeat in turn: with {120, 200} three messages get 120, 200 and 120. The list must
        // not be empty, since its size is the divisor.
        records.push_back(
            {static_cast<std::int32_t>(messages[i].size()), recordSizes[i % recordSizes.size()]});
    }
    return records;
}

std::vector<std::uint64_t> MailImageBuilder::putIndex(std::uint64_t sector,
                                                      const std::vector<IndexRecordSpec>& records,
                                                      std::size_t firstRecordOffset) {
    const std::uint64_t start = sector * 512;
    const std::string_view signature = mail::indexSignature;
    image.put(start, signature);
    // The filler length is an unsigned difference, so firstRecordOffset must not be smaller than
    // the signature. For sector 10 and offset 64 the index starts at byte 5120 and the first
    // record at 5184.
    image.put(start + signature.size(), std::string(firstRecordOffset - signature.size(), 'h'));
    return putRecords(start + firstRecordOffset, records);
}

std::vector<std::uint64_t>
MailImageBuilder::putRecords(std::uint64_t byteOffset,
                             const std::vector<IndexRecordSpec>& records) {
    std::vector<std::uint64_t> offsets;
    std::uint64_t at = byteOffset;
    for (const IndexRecordSpec& record : records) {
        std::string bytes(record.recordSize, 'r'); // filler never forms a marker
        // The explicit length keeps the marker's leading zero bytes, which would otherwise end the
        // string at once. Marker and length take the first eight bytes, so a record must have at
        // least that size.
        bytes.replace(0, 4, std::string("\0\0\3\0", 4));
        // A negative length keeps its bit pattern, so -1 becomes four FF bytes.
        const auto length = static_cast<std::uint32_t>(record.messageLength);
        // Lowest byte first: a length of 300 is stored as 2C 01 00 00.
        for (int i = 0; i < 4; ++i) {
            bytes[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
        }
        image.put(at, bytes);
        offsets.push_back(at);
        at += record.recordSize;
    }
    return offsets;
}

std::vector<std::uint64_t> MailImageBuilder::putMessages(std::uint64_t byteOffset,
                                                         const std::vector<std::string>& messages) {
    std::vector<std::uint64_t> offsets;
    for (const std::string& message : messages) {
        image.put(byteOffset, message);
        offsets.push_back(byteOffset);
        byteOffset += message.size();
    }
    return offsets;
}

} // namespace kelvane::test
