/*
 * Checks weaveMail, which replaces the placeholder lines of a stored mail with the attachment
 * files they name, encoded as each part asks. Most tests build a mail with storedMail, hand it
 * over with a memory or disk folder as the store, and compare the result with the input after a
 * few named replacements, so that an unwanted change elsewhere shows up too. Each placeholder ends
 * as woven, missing, left in place with a reason, or left out for size, and the tests check these
 * reports beside the bytes. The rest cover output through a sink, encoding in pieces and the
 * wording of byte sizes.
 */
#include "export/MailWeave.h"

#include "export/TransferEncoding.h"
#include "platform/MemoryStoreFolder.h"
#include "platform/StoreFolder.h"
#include "support/FuzzSeeds.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace kelvane {
namespace {

using StoreFiles = std::map<std::string, std::string, std::less<>>;

// Kept as a std::string so that a file name can be appended with +.
const std::string placeholder(placeholderPrefix);

// A multipart mail as the store keeps it: the boundary named in imbndary=, one text part,
// then one part per placeholder, each with the part header given.
std::string storedMail(const std::vector<std::pair<std::string, std::string>>& parts) {
    // The name in imbndary= does not match the delimiter lines below it. Those start with six
    // dashes: two belong to the MIME delimiter and four to the boundary itself, so the repaired
    // field must read "----=_NextPart_000_0001".
    std::string mail = "From: Alice <alice@example.org>\r\n"
                       "Subject: files\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/mixed;\r\n"
                       "\timbndary=\"B0E41D2A_encoded\"\r\n"
                       "\r\n"
                       "This is a multi-part message in MIME format.\r\n"
                       "\r\n"
                       "------=_NextPart_000_0001\r\n"
                       "Content-Type: text/plain\r\n"
                       "\r\n"
                       "Hello.\r\n"
                       "\r\n";
    for (const auto& [header, line] : parts) {
        // The header must bring its own final line break; the "\r\n" after it is then the blank
        // line that ends the part's header. An empty header leaves just that blank line, which
        // makes a part without any fields.
        mail += "------=_NextPart_000_0001\r\n" + header + "\r\n" + line + "\r\n";
    }
    return mail + "------=_NextPart_000_0001--\r\n";
}

// The name goes only into the part's header. Tests often pass "x" here with a different name in
// the placeholder, since the placeholder is what decides which file is looked up.
std::string base64Part(std::string_view name) {
    return "Content-Type: application/octet-stream; name=\"" + std::string(name) +
           "\"\r\nContent-Transfer-Encoding: base64\r\n";
}

// Because 7 and 256 share no factor, the sequence 3, 10, 17, ... runs through all 256 byte values
// before it repeats. Any 256 bytes in a row thus hold NUL, CR, LF, "=" and bytes above 0x7F.
std::string binaryBytes(std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<char>(i * 7 + 3));
    }
    return bytes;
}

TEST(MailWeaveTest, weavesEachFileInItsPartsEncodingAndNamesTheRealBoundary) {
    const std::string pdf = binaryBytes(200);
    // Each file suits the encoding of its part. In notes.txt the byte E9 is not UTF-8 and "=" is
    // the escape character of quoted-printable, so both must come out escaped, as =E9 and =3D,
    // with no change of character set; raw.bin goes in unchanged under 8bit.
    MemoryStoreFolder store(
        {{"report.pdf", pdf}, {"notes.txt", "caf\xE9 = 1"}, {"raw.bin", "RAW"}});
    const std::string mail = storedMail({
        {base64Part("report.pdf"), placeholder + "report.pdf"},
        {"Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n",
         placeholder + "notes.txt"},
        {"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: 8bit\r\n",
         placeholder + "raw.bin"},
    });
    test::writeFuzzSeed("mail_weave", "three-encodings", mail);

    const WovenMail woven = weaveMail(mail, &store);

    EXPECT_EQ(woven.attachmentsWoven, 3u);
    EXPECT_TRUE(woven.missingAttachments.empty());
    EXPECT_TRUE(woven.placeholdersLeft.empty());
    // Starting from the input and making just the named replacements means every other byte of the
    // mail has to come through unchanged.
    std::string expected = mail;
    // ASSERT_NE returns from the function it stands in, which must therefore return void. Here it
    // leaves only the lambda, so a text that is not found fails the test without calling replace
    // at npos.
    const auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("imbndary=\"B0E41D2A_encoded\"", "boundary=\"----=_NextPart_000_0001\"");
    replace(placeholder + "report.pdf", base64Lines(pdf, "\r\n"));
    replace(placeholder + "notes.txt", "caf=E9 =3D 1");
    replace(placeholder + "raw.bin", "RAW");
    EXPECT_EQ(woven.bytes, expected);
    // 200 bytes are 268 base64 characters: three full lines and the rest.
    EXPECT_EQ(base64Lines(pdf, "\r\n").find("\r\n"), 76u);
}

TEST(MailWeaveTest, aMailWithoutPlaceholdersStaysByteForByte) {
    // The first mail has an imbndary= field and no placeholder, and even that field must stay as
    // it is. The second only resembles a placeholder, and the third is empty.
    MemoryStoreFolder store(StoreFiles{{"a", "x"}});
    for (const std::string& mail :
         {std::string("From: a\r\nContent-Type: multipart/mixed; imbndary=\"x\"\r\n\r\n--b\r\n"),
          std::string("no header at all, ----------[%ImFilePath% not quite"), std::string()}) {
        SCOPED_TRACE(mail);
        const WovenMail woven = weaveMail(mail, &store);
        EXPECT_EQ(woven.bytes, mail);
        EXPECT_EQ(woven.attachmentsWoven, 0u);
    }
}

TEST(MailWeaveTest, aPartNamingNoEncodingGetsBase64AndSaysSo) {
    MemoryStoreFolder store(StoreFiles{{"photo.jpg", "\xFF\xD8\xFF"}});
    // The first part has a Content-Type but no encoding, so base64 is chosen and a field naming it
    // must be added to the header. The second part asks for the same file again: a file goes in
    // once, at its first placeholder, and the later one stays with a reason.
    const std::string mail = storedMail({
        {"Content-Type: image/jpeg\r\n", placeholder + "photo.jpg"},
        {"", placeholder + "photo.jpg"}, // a part without headers names the file again
    });
    const WovenMail woven = weaveMail(mail, &store);
    EXPECT_EQ(woven.attachmentsWoven, 1u);
    // The three bytes FF D8 FF make exactly one base64 group, "/9j/", so there is no padding. The
    // new field is expected directly after the existing Content-Type.
    EXPECT_NE(woven.bytes.find("Content-Type: image/jpeg\r\nContent-Transfer-Encoding: base64\r\n"
                               "\r\n/9j/\r\n"),
              std::string::npos);
    ASSERT_EQ(woven.placeholdersLeft.size(), 1u);
    EXPECT_EQ(woven.placeholdersLeft[0],
              "photo.jpg: the file is woven in at its first placeholder");
}

TEST(MailWeaveTest, findsNamesWithSubPathsTrailingDotsAndEncodedWords) {
    // Each file has different contents, so finding the right bytes in the mail proves that the
    // name led to the right file and not merely to some file.
    MemoryStoreFolder store(StoreFiles{{"sub/deep.bin", "deep"},
                                       {"letter", "dotless"},
                                       {"caf\xC3\xA9.txt", "latin"},
                                       {"r\xC3\xA9sum\xC3\xA9 final.doc", "q words"}});
    // A backslash separates folders, and a dot at the end is dropped if the store has the name
    // without it. Encoded words are decoded to UTF-8 before the lookup: in the last row "_" is a
    // blank, =2E is a dot, and the blank between the two words vanishes, which gives "résumé
    // final.doc".
    const std::vector<std::pair<std::string, std::string>> names = {
        {"sub\\deep.bin", "deep"},
        {"letter.", "dotless"},
        {"=?iso-8859-1?B?Y2Fm6S50eHQ=?=", "latin"},
        {"=?ISO-8859-1?Q?r=E9sum=E9_final?= =?utf-8?Q?=2Edoc?=", "q words"},
    };
    for (const auto& [name, bytes] : names) {
        SCOPED_TRACE(name);
        const WovenMail woven =
            weaveMail(storedMail({{base64Part("x"), placeholder + name}}), &store);
        EXPECT_EQ(woven.attachmentsWoven, 1u);
        EXPECT_NE(woven.bytes.find(base64Lines(bytes, "\r\n")), std::string::npos);
    }
}

// Hostile mails: each gets a result, reads nothing outside the store, and leaves what it
// cannot weave as it stands, saying why.
TEST(MailWeaveTest, hostilePlaceholdersAreLeftAndNamed) {
    // Both files exist so that a careless lookup would find something: "ok.bin" followed by NUL
    // and x, if cut at the NUL, would be ok.bin, and "sub/x" is a real entry that must still be
    // refused, because only a backslash may separate folders in a placeholder.
    MemoryStoreFolder store(StoreFiles{{"ok.bin", "fine"}, {"sub/x", "inner"}});
    const std::string longName(4000, 'n');
    std::string manyPlaceholders;
    // i % 50 gives the names gone0 to gone49, each said 200 times. The row using them expects 50
    // missing entries, one for each different name and not one for each placeholder.
    for (int i = 0; i < 10000; ++i) {
        manyPlaceholders += placeholder + "gone" + std::to_string(i % 50) + "\r\n";
    }
    // The two numbers are the expected counts of woven files and of missing names; left holds the
    // exact "name: reason" lines, in which a name is shown as the mail writes it, still encoded.
    struct Row {
        const char* what;
        std::string mail;
        std::size_t woven;
        std::size_t missing;
        std::vector<std::string> left;
    };
    // Names are judged after decoding, so "=2E=2E" counts as "..". The NUL row passes the length
    // 8, as the string would otherwise end before the NUL. In the row of ten thousand, the part
    // names no encoding and holds other lines beside ok.bin; a base64 field would apply to the
    // whole part and make those lines unreadable, so the file is not woven in.
    const std::vector<Row> rows = {
        {"parent folder",
         storedMail({{base64Part("x"), placeholder + "..\\ok.bin"}}),
         0,
         0,
         {"..\\ok.bin: the name leads outside the attachment store"}},
        {"out of a sub-path",
         storedMail({{base64Part("x"), placeholder + "sub\\..\\..\\x"}}),
         0,
         0,
         {"sub\\..\\..\\x: the name leads outside the attachment store"}},
        {"absolute",
         storedMail({{base64Part("x"), placeholder + "\\ok.bin"}}),
         0,
         0,
         {"\\ok.bin: the name leads outside the attachment store"}},
        {"drive",
         storedMail({{base64Part("x"), placeholder + "C:\\ok.bin"}}),
         0,
         0,
         {"C:\\ok.bin: the name leads outside the attachment store"}},
        {"slash",
         storedMail({{base64Part("x"), placeholder + "sub/x"}}),
         0,
         0,
         {"sub/x: the name leads outside the attachment store"}},
        {"NUL",
         storedMail({{base64Part("x"), placeholder + std::string("ok.bin\0x", 8)}}),
         0,
         0,
         {std::string("ok.bin\0x", 8) + ": the name leads outside the attachment store"}},
        {"encoded parent",
         storedMail({{base64Part("x"), placeholder + "=?utf-8?Q?=2E=2E?=\\ok"}}),
         0,
         0,
         {"=?utf-8?Q?=2E=2E?=\\ok: the name leads outside the attachment store"}},
        {"4000 bytes",
         storedMail({{base64Part("x"), placeholder + longName}}),
         0,
         0,
         {longName.substr(0, shownNameLimit) + "... (4000 bytes): the name is too long"}},
        {"in a header",
         "Subject: x\r\n" + placeholder + "ok.bin\r\nFrom: a\r\n\r\nbody\r\n",
         0,
         0,
         {"ok.bin: it stands in a header"}},
        {"ten thousand",
         storedMail({{"Content-Type: application/octet-stream\r\n",
                      manyPlaceholders + placeholder + "ok.bin"}}),
         0,
         50,
         {"ok.bin: its part names no transfer encoding and holds more than the placeholder"}},
        {"after the last part",
         storedMail({}) + placeholder + "ok.bin\r\n",
         0,
         0,
         {"ok.bin: it stands after the mail's last part"}},
        {"unknown encoding",
         storedMail({{"Content-Transfer-Encoding: x-uuencode\r\n", placeholder + "ok.bin"}}),
         0,
         0,
         {"ok.bin: its part names a transfer encoding this writer does not know"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Just the first 8192 bytes become the seed, which matters for the row with ten thousand
        // placeholders.
        test::writeFuzzSeed("mail_weave", row.what, row.mail.substr(0, 8192));
        const WovenMail woven = weaveMail(row.mail, &store);
        EXPECT_EQ(woven.attachmentsWoven, row.woven);
        EXPECT_EQ(woven.missingAttachments.size(), row.missing);
        EXPECT_EQ(woven.placeholdersLeft, row.left);
        // Whatever is left stands as it was: the mail differs at most in its boundary.
        std::string expected = row.mail;
        // The mail with the placeholder in a header has no imbndary= field, so there is nothing to
        // rename. In the others the boundary is repaired even though no file is woven in: a
        // placeholder in the mail is enough for that.
        if (const std::size_t at = expected.find("imbndary=\"B0E41D2A_encoded\"");
            at != std::string::npos) {
            // 27 is the length of imbndary="B0E41D2A_encoded" with its quotes.
            expected.replace(at, 27, "boundary=\"----=_NextPart_000_0001\"");
        }
        EXPECT_EQ(woven.bytes, expected);
    }
}

TEST(MailWeaveTest, aMissingFileIsNamedOnceAndItsPlaceholderStays) {
    MemoryStoreFolder store(StoreFiles{});
    const std::string mail = storedMail(
        {{base64Part("a"), placeholder + "gone.doc"}, {base64Part("a"), placeholder + "gone.doc"}});
    const WovenMail woven = weaveMail(mail, &store);
    // Two parts ask for the same absent file, and the report joins them into one entry with a
    // count.
    EXPECT_EQ(woven.missingAttachments, std::vector<std::string>{"gone.doc (2 times)"});
    // The search text runs on into the next delimiter line, which shows that the placeholder still
    // stands alone in its part, with nothing put in or taken away around it.
    EXPECT_NE(woven.bytes.find(placeholder + "gone.doc\r\n--"), std::string::npos);
    // Without a store every file is missing.
    EXPECT_EQ(weaveMail(mail, nullptr).missingAttachments,
              std::vector<std::string>{"gone.doc (2 times)"});
}

TEST(MailWeaveTest, linksInTheStoreAreNeverFollowed) {
    // Links need a real folder on disk. "secret" lies beside the Attachments folder, outside the
    // store's root, while "linked" points to a folder inside it: a link is refused wherever it
    // leads.
    test::TempDir folder;
    const std::filesystem::path attachments = folder / "Attachments";
    std::filesystem::create_directories(attachments / "real");
    test::writeWholeFile(folder / "secret", "outside");
    test::writeWholeFile(attachments / "real" / "in.txt", "inside");
    std::filesystem::create_symlink(folder / "secret", attachments / "link.txt");
    std::filesystem::create_directory_symlink(attachments / "real", attachments / "linked");
    DiskStoreFolder store(attachments);
    const std::string mail = storedMail({{base64Part("a"), placeholder + "link.txt"},
                                         {base64Part("b"), placeholder + "linked\\in.txt"},
                                         {base64Part("c"), placeholder + "real\\in.txt"}});
    const WovenMail woven = weaveMail(mail, &store);
    EXPECT_EQ(woven.attachmentsWoven, 1u);
    // The two kinds of link are reported differently. A link as the file itself is left with "is a
    // link", whereas a file reached through a linked folder counts as not found. The same in.txt
    // is woven in when it is named through its real folder.
    EXPECT_EQ(woven.placeholdersLeft, std::vector<std::string>{"link.txt: is a link"});
    EXPECT_EQ(woven.missingAttachments, std::vector<std::string>{"linked\\in.txt"});
    // Looks for the encoded form, since in a base64 part the contents of the secret file would
    // never appear as plain text.
    EXPECT_EQ(woven.bytes.find(base64Lines("outside", "\r\n")), std::string::npos);
}

// Three names of one file (hard links) and a file larger than the limit: what would take the
// mail past its limit is left out, never read, and its part becomes a text saying so.
TEST(MailWeaveTest, filesThatWouldPassTheLimitAreLeftOutAndTheirPartSaysWhy) {
    test::TempDir folder;
    const std::filesystem::path attachments = folder / "Attachments";
    std::filesystem::create_directories(attachments);
    test::writeWholeFile(attachments / "big.bin", "");
    std::filesystem::resize_file(attachments / "big.bin", std::uint64_t{64} << 20); // sparse
    // 600 KiB is chosen to fit the 1 MiB limit once but not twice: 614400 bytes become 819200
    // base64 characters, about 840 thousand bytes with the line breaks, and a second copy would
    // need about 1.68 million.
    const std::string small = binaryBytes(600 << 10);
    test::writeWholeFile(attachments / "small.bin", small);
    std::filesystem::create_hard_link(attachments / "small.bin", attachments / "link-1.bin");
    std::filesystem::create_hard_link(attachments / "small.bin", attachments / "link-2.bin");
    DiskStoreFolder store(attachments);
    // Gives the big file's part a second Content- field, folded onto a second line, so that the
    // test can tell whether the replacement takes away whole fields, continuation lines included.
    const std::string bigHeader = base64Part("big.bin") + "Content-Disposition: attachment;\r\n"
                                                          "\tfilename=\"big.bin\"\r\n";
    // The file that is too large comes first on purpose: leaving it out must not use up any of the
    // limit, so small.bin after it still fits. Its two hard links are then refused, as each name
    // is counted as a file of its own.
    const std::string mail = storedMail({{bigHeader, placeholder + "big.bin"},
                                         {base64Part("small.bin"), placeholder + "small.bin"},
                                         {base64Part("link-1.bin"), placeholder + "link-1.bin"},
                                         {base64Part("link-2.bin"), placeholder + "link-2.bin"}});

    const WovenMail woven = weaveMail(mail, &store, WeaveLimits{1 << 20});

    EXPECT_EQ(woven.attachmentsWoven, 1u);
    // Counts the bytes of the file, not the longer base64 text made from them.
    EXPECT_EQ(woven.attachmentBytesWoven, small.size());
    const std::string pastLimit = " was left out because the mail would pass 1 MiB with it";
    EXPECT_EQ(woven.attachmentsLeftOut,
              (std::vector<std::string>{"big.bin (64 MiB)" + pastLimit,
                                        "link-1.bin (600 KiB)" + pastLimit,
                                        "link-2.bin (600 KiB)" + pastLimit}));
    EXPECT_LT(woven.bytes.size(), std::size_t{1} << 20);
    EXPECT_NE(woven.bytes.find(base64Lines(small, "\r\n")), std::string::npos);
    // The big file's part, its Content- fields and all, is now the text.
    EXPECT_NE(woven.bytes.find(
                  "------=_NextPart_000_0001\r\n"
                  "Content-Type: text/plain; charset=utf-8\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
                  quotedPrintable("The attachment big.bin (64 MiB)" + pastLimit + ".", "\r\n") +
                  "\r\n------=_NextPart_000_0001\r\n"),
              std::string::npos);
    // The name from Content-Disposition must be gone with its field; otherwise a mail program
    // would offer the explaining text as a file called big.bin.
    EXPECT_EQ(woven.bytes.find("filename=\"big.bin\""), std::string::npos);
    // A link's part keeps its header: the placeholder stood in a base64 part named as such.
    EXPECT_NE(woven.bytes.find("The attachment link-2.bin (600 KiB)"), std::string::npos);
    // A file left out for its size is reported in attachmentsLeftOut alone; its placeholder has
    // been replaced by the text, so it is not one that was left.
    EXPECT_TRUE(woven.placeholdersLeft.empty());
}

// Collects what weaveMail writes and remembers the size of the largest single piece, so that one
// run shows both that the bytes are right and that they came in small portions.
class PieceSink final : public MailSink {
public:
    void write(std::string_view piece) override {
        largestPiece = std::max(largestPiece, piece.size());
        bytes.append(piece);
    }
    std::size_t largestPiece = 0;
    std::string bytes;
};

TEST(MailWeaveTest, aLargeFileReachesTheSinkInPiecesAndTheSameBytesAsAWholeWeave) {
    // 2 MiB become 2796204 base64 characters before line breaks, so with pieces of at most 256 KiB
    // the sink must be called at least eleven times.
    const std::string large = binaryBytes(2 << 20);
    MemoryStoreFolder store(StoreFiles{{"large.bin", large}, {"notes.txt", "a = b\r\n"}});
    const std::string mail = storedMail(
        {{"Content-Type: application/octet-stream\r\n", placeholder + "large.bin"},
         {"Content-Transfer-Encoding: quoted-printable\r\n", placeholder + "notes.txt"}});
    PieceSink sink;
    const WeaveReport report = weaveMail(mail, &store, sink);
    EXPECT_EQ(report.attachmentsWoven, 2u);
    EXPECT_LE(sink.largestPiece, std::size_t{256} << 10);
    std::string expected = mail;
    // The 9 added to the placeholder's length is the length of "large.bin", and of "notes.txt"
    // below.
    expected.replace(expected.find(placeholder + "large.bin"), placeholder.size() + 9,
                     base64Lines(large, "\r\n"));
    expected.replace(expected.find(placeholder + "notes.txt"), placeholder.size() + 9,
                     "a =3D b\r\n");
    // This part named no encoding, so the expected header gains the base64 field. 40 is the length
    // of the Content-Type line with its line break.
    expected.replace(expected.find("Content-Type: application/octet-stream\r\n"), 40,
                     "Content-Type: application/octet-stream\r\n"
                     "Content-Transfer-Encoding: base64\r\n");
    expected.replace(expected.find("imbndary=\"B0E41D2A_encoded\""), 27,
                     "boundary=\"----=_NextPart_000_0001\"");
    // EXPECT_EQ would print both strings on a failure, and each is several megabytes long.
    EXPECT_TRUE(sink.bytes == expected);
}

// The encoders take a file in pieces of any size: a CR LF pair, a blank before a line break or
// a base64 group may be cut between two pieces.
TEST(MailWeaveTest, encodingInPiecesGivesTheTextOfTheWholeBytes) {
    // The inputs put hard places where a cut may fall: a blank and a tab before a line break, a
    // line too long for quoted-printable, a lone CR after a CR LF pair, a blank at the very end,
    // and no bytes at all. The length 5 keeps the leading NUL in the second input.
    const std::vector<std::string> inputs = {
        "line one \r\nline two\t\r\n" + std::string(200, 'x') + " = \r\n\r\n",
        std::string("\x00\xFF\r\n\r", 5) + binaryBytes(500),
        "ends with a blank ",
        "",
    };
    for (const std::string& bytes : inputs) {
        for (const TransferEncoding encoding :
             {TransferEncoding::Base64, TransferEncoding::QuotedPrintable}) {
            const std::string whole = encoding == TransferEncoding::Base64
                                          ? base64Lines(bytes, "\r\n")
                                          : quotedPrintable(bytes, "\r\n");
            // Pieces of one byte cut every pair and group. Three bytes are one base64 group and 57
            // are one full line of 76 characters, while 2 and 5 shift the cuts against the groups
            // from piece to piece.
            for (const std::size_t pieceBytes : {1u, 2u, 3u, 5u, 57u}) {
                SCOPED_TRACE(testing::Message()
                             << bytes.size() << " bytes in pieces of " << pieceBytes
                             << ", encoding " << static_cast<int>(encoding));
                // An encoder carries unfinished input from one put to the next, so each piece size
                // needs a fresh one.
                TransferEncoder encoder(encoding, "\r\n");
                std::string text;
                for (std::size_t at = 0; at < bytes.size(); at += pieceBytes) {
                    encoder.put(std::string_view(bytes).substr(at, pieceBytes), text);
                }
                // Only finish can tell that no more bytes follow. It has to complete a base64
                // group of one or two bytes and settle what becomes of a blank at the end; for the
                // empty input it is the only call made.
                encoder.finish(text);
                EXPECT_EQ(text, whole);
            }
        }
    }
    // The loop compares two ways of encoding with each other, so this line fixes the result
    // itself: a blank before a line break must be written as =20, since mail transport may strip
    // blanks at the end of a line.
    EXPECT_EQ(quotedPrintable("a \r\nb", "\r\n"), "a=20\r\nb");
}

// A name said a hundred thousand times is one line with its count, for each thing said.
TEST(MailWeaveTest, aPlaceholderRepeatedIsOneLineWithItsCount) {
    MemoryStoreFolder store(StoreFiles{{"ok.bin", "fine"}});
    const auto repeated = [](std::string_view name, int times) {
        std::string lines;
        for (int i = 0; i < times; ++i) {
            // No line break follows the last placeholder, because storedMail adds one; the row
            // that appends its text after the mail adds its own.
            lines += placeholder + std::string(name) + (i + 1 < times ? "\r\n" : "");
        }
        return lines;
    };
    struct Row {
        const char* what;
        std::string mail;
        std::vector<std::string> missing;
        std::vector<std::string> left;
    };
    // Of 100000 requests for ok.bin the first is woven in, which leaves 99999 to report. Other
    // lines in that part do not prevent this, as its header already names base64 and no new
    // encoding has to be declared.
    const std::vector<Row> rows = {
        {"missing",
         storedMail({{base64Part("x"), repeated("gone.doc", 100000)}}),
         {"gone.doc (100000 times)"},
         {}},
        {"woven once",
         storedMail({{base64Part("x"), repeated("ok.bin", 100000)}}),
         {},
         {"ok.bin: the file is woven in at its first placeholder (99999 times)"}},
        {"after the last part",
         storedMail({}) + repeated("ok.bin", 3) + "\r\n",
         {},
         {"ok.bin: it stands after the mail's last part (3 times)"}},
        {"outside the store",
         storedMail({{base64Part("x"), repeated("..\\ok.bin", 2)}}),
         {},
         {"..\\ok.bin: the name leads outside the attachment store (2 times)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const WovenMail woven = weaveMail(row.mail, &store);
        EXPECT_EQ(woven.missingAttachments, row.missing);
        EXPECT_EQ(woven.placeholdersLeft, row.left);
    }
}

TEST(MailWeaveTest, byteSizesAreShownInTheLargestWholeUnit) {
    // The decimal is cut, not rounded: one byte less than 1 MiB is 1023.9 KiB, never 1024.0. It
    // appears only when the size is not a whole number of the unit, so 256 MiB has none and 1 GiB
    // plus one byte is "1.0 GiB". The last row is the largest 64-bit value.
    const std::pair<std::uint64_t, const char*> rows[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1024, "1 KiB"},
        {1536, "1.5 KiB"},
        {(std::uint64_t{1} << 20) - 1, "1023.9 KiB"},
        {std::uint64_t{256} << 20, "256 MiB"},
        {(std::uint64_t{1} << 30) + 1, "1.0 GiB"},
        {~std::uint64_t{0}, "15.9 EiB"},
    };
    for (const auto& [byteCount, text] : rows) {
        EXPECT_EQ(shownByteSize(byteCount), text);
    }
}

} // namespace
} // namespace kelvane
