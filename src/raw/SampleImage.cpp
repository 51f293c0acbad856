/*
 * Builds one small mailbox and address book from fixed texts and delivers them in two shapes: a
 * disk image with the pieces at set sectors, and a folder of separate files. Both shapes take
 * their bytes from the same builders, so they hold the same mails and contacts. The index and the
 * message file are each made by walking sampleMessages in order, and the index stores each mail's
 * length. A change to a mail therefore reaches both, but the order must stay common to them.
 */
#include "raw/SampleImage.h"

#include "job/MailIndexLayout.h"
#include "platform/OutputFile.h"
#include "platform/OutputFolder.h"
#include "raw/AddressBookSearch.h"
#include "repair/AddressRecord.h"
#include "repair/Attachments.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace kelvane {

namespace {

// Where things lie on the sample disk, in sectors.
constexpr std::uint64_t partitionFirstSector = 2048;
constexpr std::uint8_t partitionTypeFat32 = 0x0C;
// The first of the four 16-byte entries of a master boot record; the fourth ends at byte 510,
// where the two signature bytes follow.
constexpr std::size_t partitionEntryOffset = 446;
constexpr std::uint64_t indexSector = 4096;
constexpr std::size_t firstRecordOffset = 64;
constexpr std::size_t recordSize = 300;
// The index fills 64 + 5 × 300 = 1564 bytes, which is four sectors from 4096 on, so it ends well
// before the messages. More or longer mails must still end before the address book's sector.
constexpr std::uint64_t messageSector = 6000;
constexpr std::uint64_t addressBookSector = 12000;

// `firstHeaders` must end with a line break, because the From line is appended directly to it. An
// empty `attachment` gives a plain text mail; otherwise the mail has two parts, the text and a
// file of that name, whose base64 content is the same for every mail.
std::string incrediMailMessage(const std::string& firstHeaders, const std::string& subject,
                               const std::string& body, const std::string& attachment) {
    std::string text = firstHeaders +
                       "From: \"Ann Walker\" <ann.walker@example.org>\r\n"
                       "To: \"Tom Brook\" <tom.brook@example.net>\r\n"
                       "Subject: " +
                       subject + "\r\nX-Mailer: IncrediMail (6291309)\r\n";
    if (attachment.empty()) {
        return text + "Content-Type: text/plain; charset=\"us-ascii\"\r\n\r\n" + body + "\r\n";
    }
    // The header names the boundary bare; in the body "--" goes before it to open a part, and
    // another "--" after it closes the last one.
    const std::string boundary = "----=_NextPart_000_0012_01C9A1B2.3C4D5E60";
    return text + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" +
           boundary + "\r\nContent-Type: text/plain; charset=\"us-ascii\"\r\n\r\n" + body +
           "\r\n\r\n--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" +
           attachment +
           "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: "
           "attachment; filename=\"" +
           attachment +
           "\"\r\n\r\n"
           "VGhpcyBpcyB0aGUgc2FtcGxlIGF0dGFjaG1lbnQgb2YgdGhlIEtlbHZhbmUgZGVtby4=\r\n\r\n--" +
           boundary + "--\r\n";
}

// The third mail is written out in full because it stands for a received one and so lacks the
// X-Mailer line that incrediMailMessage adds. The second starts without a Date header. The
// attachment names must match the files writeSampleStore creates.
std::vector<std::string> makeSampleMessages() {
    return {
        incrediMailMessage(
            "MIME-Version: 1.0\r\nDate: Mon, 2 Mar 2009 09:14:05 +0100\r\n", "Holiday photos",
            "Hi Tom,\r\nthe photos from the lake are attached. Say hello to Lisa!", "lake.jpg"),
        incrediMailMessage(
            "MIME-Version: 1.0\r\nMessage-Id: <000a01c99b1e$1f2e3d40$0200a8c0@ann>\r\n",
            "Re: Dinner on Friday",
            "Friday at eight suits us fine. We bring dessert."
            "\r\n\r\nAnn",
            ""),
        "Return-Path: <tom.brook@example.net>\r\nReceived: from mail.example.net by "
        "pop.example.org; Tue, 3 Mar 2009 18:02:11 +0100\r\nMIME-Version: 1.0\r\nDate: Tue, 3 "
        "Mar 2009 18:01:57 +0100\r\nFrom: \"Tom Brook\" <tom.brook@example.net>\r\nTo: "
        "ann.walker@example.org\r\nSubject: Re: Holiday photos\r\nContent-Type: text/plain\r\n\r\n"
        "Thanks Ann, they are lovely. The one with the boat is going on the wall.\r\n",
        incrediMailMessage("MIME-Version: 1.0\r\nDate: Wed, 4 Mar 2009 11:40:00 +0100\r\n",
                           "Minutes of the club meeting",
                           "Dear members,\r\nplease find the minutes of Tuesday's meeting "
                           "attached.\r\nNext meeting: 7 April.",
                           "minutes.txt"),
        incrediMailMessage("MIME-Version: 1.0\r\nDate: Thu, 5 Mar 2009 20:03:41 +0100\r\n",
                           "Recipe", "Here is the apple cake recipe you asked for.",
                           "apple-cake.txt"),
    };
}

// Each contact maps field numbers to values, and numbers left out have no value given. The texts
// of field 4 are the ones sampleContactNames lists, in the same order, so the two must be changed
// together.
std::string addressBookFile() {
    const std::vector<std::map<int, std::string>> contacts = {
        {{1, "Tom"}, {3, "Brook"}, {4, "Tom Brook"}, {5, "tom.brook@example.net"}, {10, "York"}},
        {{1, "Lisa"}, {3, "Brook"}, {4, "Lisa"}, {5, "lisa@example.net"}, {8, "01904 555 0142"}},
        {{1, "Chess"}, {4, "Chess club"}, {5, "club@example.com"}, {7, "Meets on Tuesdays"}},
    };
    std::string book = addressBookHeaderBytes();
    for (const auto& contact : contacts) {
        book += addressRecordBytes(contact);
    }
    return book + std::string(addressRecordSize, '\0'); // a zero record ends the list
}

// Overwrites bytes in place and never grows the image, so the caller must keep offset plus length
// within it.
void put(std::vector<std::byte>& image, std::uint64_t offset, std::string_view bytes) {
    std::memcpy(image.data() + offset, bytes.data(), bytes.size());
}

} // namespace

const std::vector<std::string>& sampleMessages() {
    static const std::vector<std::string> messages = makeSampleMessages();
    return messages;
}

const std::vector<std::string>& sampleContactNames() {
    static const std::vector<std::string> names = {"Tom Brook", "Lisa", "Chess club"};
    return names;
}

// The signature is padded with zeros to 64 bytes, then comes one 300-byte record per mail, so the
// third record starts at byte 664.
std::string sampleIndexBytes() {
    std::string index(mail::indexSignature);
    index.resize(firstRecordOffset, '\0');
    for (const std::string& message : sampleMessages()) {
        std::string record(recordSize, '\0');
        record.replace(0, mail::recordMarker.size(), mail::recordMarker);
        const auto length = static_cast<std::uint32_t>(message.size());
        // The length is stored low byte first in bytes 4 to 7 of the record: 600 is 0x258 and
        // becomes 58 02 00 00.
        for (int i = 0; i < 4; ++i) {
            record[4 + static_cast<std::size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xFF);
        }
        index += record;
    }
    return index;
}

// The mails follow each other without a separator, so each begins at the sum of the lengths before
// it.
std::string sampleMessageFileBytes() {
    std::string messages;
    for (const std::string& message : sampleMessages()) {
        messages += message;
    }
    return messages;
}

std::vector<std::byte> sampleImageBytes() {
    // The vector starts out as zeros, so whatever is not put below, including the three other
    // partition entries, reads as empty.
    std::vector<std::byte> image(sampleImageSectors * 512);

    // The partition table: one FAT32 partition over the rest of the disk.
    std::string entry(16, '\0');
    entry[4] = static_cast<char>(partitionTypeFat32);
    const std::uint64_t partitionSectors = sampleImageSectors - partitionFirstSector;
    // Start and size are also stored low byte first: 2048 is 0x800 and gives 00 08 00 00, and
    // 16384 − 2048 = 14336 is 0x3800 and gives 00 38 00 00.
    for (int i = 0; i < 4; ++i) {
        entry[8 + static_cast<std::size_t>(i)] =
            static_cast<char>((partitionFirstSector >> (8 * i)) & 0xFF);
        entry[12 + static_cast<std::size_t>(i)] =
            static_cast<char>((partitionSectors >> (8 * i)) & 0xFF);
    }
    put(image, partitionEntryOffset, entry);
    put(image, 510, "\x55\xAA");

    // The deleted mailbox: the index, then the message file further on.
    put(image, indexSector * 512, sampleIndexBytes());
    put(image, messageSector * 512, sampleMessageFileBytes());

    put(image, addressBookSector * 512, addressBookFile());
    return image;
}

// `failure` is shared by every step, and the first step that fails ends the work, so the text
// returned is that step's reason. Files committed before it stay in the folder.
std::optional<std::string> writeSampleStore(const OutputFolder& folder) {
    std::string failure;
    const std::optional<OutputFolder> attachments =
        folder.subfolder(attachmentStoreName, true, &failure);
    if (!attachments) {
        return failure;
    }
    const auto write = [&failure](const OutputFolder& into, std::string_view name,
                                  std::string_view bytes) {
        std::optional<OutputFile> file = into.createFile(name, &failure);
        if (file) {
            file->write(bytes);
        }
        // A file counts as written only when its commit succeeds.
        return file && file->commit(&failure);
    };
    const std::vector<std::pair<std::string_view, std::string_view>> attachmentFiles = {
        {"lake.jpg", "This is the sample attachment of the Kelvane demo."},
        {"minutes.txt", "Minutes of the club meeting, 3 March 2009.\r\n"},
        {"apple-cake.txt", "Apple cake: 4 apples, 200 g flour, 150 g sugar, 3 eggs.\r\n"},
    };
    bool written = write(folder, "Inbox.imh", sampleIndexBytes()) &&
                   write(folder, "Inbox.imm", sampleMessageFileBytes()) &&
                   write(folder, "Contacts.imb", addressBookFile());
    for (const auto& [name, bytes] : attachmentFiles) {
        // Testing `written` first skips the remaining files after a failure, which keeps a later
        // one from replacing the reason.
        written = written && write(*attachments, name, bytes);
    }
    return written ? std::nullopt : std::optional<std::string>(failure);
}

bool writeSampleImage(const std::filesystem::path& file) {
    std::optional<OutputFile> output = OutputFile::create(file);
    if (!output) {
        return false;
    }
    const std::vector<std::byte> image = sampleImageBytes();
    output->write(image.data(), image.size());
    return output->commit();
}

} // namespace kelvane
