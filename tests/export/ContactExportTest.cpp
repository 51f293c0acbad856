/*
 * Checks the path of a contact from the bytes of an address book, or from a text listing, into
 * numbered fields and on to vCard and CSV text. contactsOf puts book bytes into a temporary file
 * and reads them back through SourceFile and readAddressBookContacts; the CSV tests fill a
 * ContactFields by hand instead. Stored text is in a single-byte code page and comes out as UTF-8,
 * so an input byte such as \xEB is expected as the two bytes \xC3\xAB. Field numbers count from 1
 * while values is indexed from 0, so field n is values[n - 1].
 */
#include "export/ContactCard.h"
#include "export/ContactCsv.h"
#include "export/ContactRecords.h"
#include "support/AddressBookBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// The page is looked up on the first call and kept from then on, so the reference stays valid for
// each caller. Dereferencing the optional relies on forNumber knowing 1252.
const SingleByteCodePage& windows1252() {
    static const SingleByteCodePage page = *SingleByteCodePage::forNumber(1252);
    return page;
}

// The book exists only during this call, so the contacts returned must own their texts.
std::vector<ContactFields> contactsOf(const std::string& bookBytes,
                                      const SingleByteCodePage& page = windows1252()) {
    // Declared before book and so destroyed after it: the SourceFile is gone before the folder
    // that holds its file.
    const test::TempDir folder;
    test::writeWholeFile(folder / "book.imb", bookBytes);
    std::optional<SourceFile> book = SourceFile::open(folder / "book.imb");
    // An ASSERT cannot be used here, as it returns without a value. The EXPECT records the
    // failure, and the early return keeps an empty optional from being dereferenced.
    EXPECT_TRUE(book);
    if (!book) {
        return {};
    }
    ContactReading reading = readAddressBookContacts(*book, page);
    EXPECT_FALSE(reading.failure);
    return reading.contacts;
}

TEST(ContactExportTest, recordsGiveCardsWithEveryField) {
    // The street's literal is split after \xDF because a hex escape takes in all the hex digits
    // that follow it, and the next letter, e, is one. Field 5 holds two addresses in one text,
    // which must become two EMAIL lines.
    const std::vector<ContactFields> contacts = contactsOf(test::addressBookBytes({
        {{1, "Zo\xEB"},
         {3, "M\xFCller"},
         {5, "zoe@example.org; zm@example.net"},
         {6, "Dr."},
         {7, "line one\r\nline; two"},
         {8, "+49 30 1"},
         {9, "Hauptstra\xDF"
             "e 1"},
         {10, "Berlin"},
         {13, "Germany"},
         {15, "0170"},
         {18, "ACME, Inc."},
         {24, "Chief"},
         {26, "http://acme"}},
        {}, // an empty record is no contact
        {{5, "only@example.org"}},
    }));
    // Three records went in and the empty one gives nothing, so the record with only an address is
    // contacts[1].
    ASSERT_EQ(contacts.size(), 2u);
    // FN joins the first and last name; N lists them apart, last name first, with the title in the
    // fourth place. The bare semicolons in ADR keep the places of its empty parts. A comma, a
    // semicolon or a line break inside a value is escaped, since unescaped it would split the
    // value or end the line.
    EXPECT_EQ(vcardOf(contacts[0]), "BEGIN:VCARD\r\nVERSION:4.0\r\n"
                                    "FN:Zo\xC3\xAB M\xC3\xBCller\r\n"
                                    "N:M\xC3\xBCller;Zo\xC3\xAB;;Dr.;\r\n"
                                    "EMAIL:zoe@example.org\r\n"
                                    "EMAIL:zm@example.net\r\n"
                                    "TEL;TYPE=home,voice:+49 30 1\r\n"
                                    "TEL;TYPE=cell:0170\r\n"
                                    "URL;TYPE=work:http://acme\r\n"
                                    "ADR;TYPE=home:;;Hauptstra\xC3\x9F"
                                    "e 1;Berlin;;;Germany\r\n"
                                    "ORG:ACME\\, Inc.\r\n"
                                    "TITLE:Chief\r\n"
                                    "NOTE:line one\\nline\\; two\r\n"
                                    "END:VCARD\r\n");
    // FN is never missing: the address stands in for a name.
    EXPECT_NE(vcardOf(contacts[1]).find("\r\nFN:only@example.org\r\n"), std::string::npos);
}

TEST(ContactExportTest, longLinesFoldAt75OctetsBetweenCharacters) {
    // "NOTE:" and 69 letters make 74 octets, so the 75th is the first byte of a two-byte
    // character. A cut at exactly 75 would split it; the first line has to stop at 74. The
    // remaining 84 octets need a further fold.
    const std::string text =
        "NOTE:" + std::string(69, 'a') + "\xC3\xA9\xC3\xA9" + std::string(80, 'b');
    const std::string folded = foldedLine(text);
    std::string unfolded;
    std::size_t lineStart = 0;
    while (lineStart < folded.size()) {
        // The limit counts octets without the line break, so the piece is measured up to the CRLF.
        // The last piece must end in CRLF too, as the next start is reckoned from the place found
        // here.
        const std::size_t end = folded.find("\r\n", lineStart);
        const std::string_view line = std::string_view(folded).substr(lineStart, end - lineStart);
        EXPECT_LE(line.size(), vcardLineOctets);
        // No line ends inside a character: the next one never starts with a continuation byte.
        if (end + 2 < folded.size()) {
            // folded[end + 2] is the space that marks a continued line, so the text goes on at end
            // + 3. A UTF-8 continuation byte has the form 10xxxxxx, which the mask turns into
            // 0x80.
            EXPECT_NE(static_cast<unsigned char>(folded[end + 3]) & 0xC0, 0x80u);
        }
        // Unfolding drops the one space the fold put in front of each line but the first.
        unfolded += lineStart == 0 ? line : line.substr(1);
        lineStart = end + 2;
    }
    EXPECT_EQ(unfolded, text);
}

TEST(ContactExportTest, csvHasTheMailProgramsColumnsAndQuotesWhereNeeded) {
    EXPECT_EQ(contactCsvHeader(),
              "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen "
              "Name,Work Phone,Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,Home "
              "Address 2,Home City,Home State,Home ZipCode,Home Country,Work Address,Work Address "
              "2,Work City,Work State,Work ZipCode,Work Country,Job Title,Department,Organization,"
              "Web Page 1,Web Page 2,Birth Year,Birth Month,Birth Day,Custom 1,Custom 2,Custom "
              "3,Custom 4,Notes\r\n");
    // The first two values are joined into the First Name column, "Ann B.", while the last name
    // stays empty. The address text is split at its comma into the primary and secondary columns.
    ContactFields contact;
    contact.values[0] = "Ann";
    contact.values[1] = "B.";
    contact.values[4] = "a@x, b@y";
    contact.values[6] = "said \"hi\"\r\nbye";
    contact.values[13] = "fax";
    contact.values[17] = "Firm, Ltd";
    // Fax Number is column 10 and Organization column 27, hence the 17 commas between them. A
    // comma, a quote or a line break puts the value in quotes, and a quote inside it is doubled.
    EXPECT_EQ(contactCsvRow(contact), "Ann B.,,Ann B.,,a@x,b@y,,,,fax,,,,,,,,,,,,,,,,,\"Firm, "
                                      "Ltd\",,,,,,,,,,\"said \"\"hi\"\"\r\nbye\"\r\n");
}

// A contact's texts come from carved bytes: opened in a spreadsheet, none may run as a
// formula (a leading apostrophe makes it text) or carry a control character other than a tab
// or a line break (U+FFFD stands in its place). Quoting stays as it was.
TEST(ContactExportTest, csvValuesNeverStartAFormulaNorHoldControlCharacters) {
    const std::string replaced = "\xEF\xBF\xBD";
    // The length 5 is given because the text holds a NUL, at which a plain literal would end. In
    // "\x1B=cmd" the replaced escape character leaves the value no longer starting with "=", so it
    // gets no apostrophe.
    const std::pair<std::string, std::string> rows[] = {
        {"=1+2", "'=1+2"},
        {"+49 30 1234", "'+49 30 1234"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {std::string("a\0b\x01\x1F", 5), "a" + replaced + "b" + replaced + replaced},
        {"\x1B=cmd", replaced + "=cmd"},
        {"a=b-c+d@e", "a=b-c+d@e"},
        {"x\ty", "x\ty"},
        {"line\r\nnext", "\"line\r\nnext\""},
        {"", ""},
    };
    for (const auto& [text, written] : rows) {
        SCOPED_TRACE(text);
        ContactFields contact;
        contact.values[notes - 1] = text;
        // No name: the display name says so; the notes are the last column.
        EXPECT_EQ(contactCsvRow(contact),
                  ",,(no name)" + std::string(csvColumnCount - 3, ',') + written + "\r\n");
    }
}

TEST(ContactExportTest, textsComeFromTheChosenCodePage) {
    // In 1252 these bytes are the euro sign, A grave and e acute; in 1251 they are three Cyrillic
    // letters. A reader that ignored the chosen page would fail one of the two checks.
    const std::string book = test::addressBookBytes({{{1, "\x80\xC0\xE9"}}});
    EXPECT_EQ(contactsOf(book)[0].field(firstName), "\xE2\x82\xAC\xC3\x80\xC3\xA9");
    const std::optional<SingleByteCodePage> cyrillic = SingleByteCodePage::forNumber(1251);
    ASSERT_TRUE(cyrillic);
    EXPECT_EQ(contactsOf(book, *cyrillic)[0].field(firstName), "\xD0\x82\xD0\x90\xD0\xB9");
    // 65001 is UTF-8 and 932 a Japanese page with double-byte characters, neither of which fits a
    // table of single bytes.
    EXPECT_FALSE(SingleByteCodePage::forNumber(65001));
    EXPECT_FALSE(SingleByteCodePage::forNumber(932));
    EXPECT_FALSE(SingleByteCodePage::forNumber(99999));
}

TEST(ContactExportTest, listingsOfEarlierRunsReadBackIntoTheirFields) {
    // The business group repeats the labels; each one is taken in storage order.
    const std::string listing = "First Name : Ann \r\nPhone : 1 \r\nCity : Home town \r\n"
                                "Phone : 2 \r\nCity : Work town \r\n"
                                "----------------------------------------------------------------"
                                "\r\nEmail : b@y \r\n-------------\r\n";
    // The space before each line break is not part of the value, and dash lines of different
    // lengths both end a contact.
    const std::vector<ContactFields> contacts = parseContactListing(listing, windows1252());
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].field(firstName), "Ann");
    EXPECT_EQ(contacts[0].field(homePhone), "1");
    EXPECT_EQ(contacts[0].field(homeCity), "Home town");
    EXPECT_EQ(contacts[0].field(workPhone), "2");
    EXPECT_EQ(contacts[0].field(workCity), "Work town");
    EXPECT_EQ(contacts[1].field(email), "b@y");

    // The raw search's listing labels every field, empty or not.
    const std::vector<ContactFields> raw = parseContactListing(
        test::rawListingOf(
            {{{8, "1"}, {16, "home.example"}, {17, "2"}, {26, "work.example"}}, {{1, "Caf\xE9"}}}),
        windows1252());
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[0].field(homePhone), "1");
    EXPECT_EQ(raw[0].field(homePage), "home.example");
    EXPECT_EQ(raw[0].field(workPhone), "2");
    EXPECT_EQ(raw[0].field(workPage), "work.example");
    EXPECT_EQ(raw[1].field(firstName), "Caf\xC3\xA9");
}

} // namespace
} // namespace kelvane
