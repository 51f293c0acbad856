/*
 * Builds a vCard from the field texts of one contact. vcardOf appends the properties to one
 * string: a value is first escaped by vcardEscaped, then put behind its property name, and the
 * finished line goes through foldedLine, which folds it and adds the line end. Escaping has to
 * come first, because it would turn the CR LF of a fold into text. contactEmails splits the e-mail
 * field both for the EMAIL lines and for contactDisplayName, which falls back to the first address
 * when a contact has no names.
 */
#include "export/ContactCard.h"

#include <array>

namespace kelvane {

namespace {

struct TypedField {
    int field;
    std::string_view property; // with its parameters
};

// Facts as a table: which field becomes which typed property.
constexpr std::array<TypedField, 7> typedProperties = {{
    {homePhone, "TEL;TYPE=home,voice"},
    {mobile, "TEL;TYPE=cell"},
    {homeFax, "TEL;TYPE=home,fax"},
    {workPhone, "TEL;TYPE=work,voice"},
    {workFax, "TEL;TYPE=work,fax"},
    {homePage, "URL;TYPE=home"},
    {workPage, "URL;TYPE=work"},
}};

// Empty parts are skipped together with their separator, so "Ann", "" and "Lee" joined by a blank
// give "Ann Lee" with one blank between them.
std::string joined(std::initializer_list<std::string_view> parts, std::string_view between) {
    std::string text;
    for (const std::string_view part : parts) {
        if (!part.empty()) {
            text.append(text.empty() ? "" : between).append(part);
        }
    }
    return text;
}

// The UTF-8 sequence starting with this byte is that many bytes long (1 for a stray byte).
std::size_t sequenceLength(unsigned char lead) {
    // Tested from the highest lead byte down: 0xC3 fails the first two tests and gives 2.
    // Continuation bytes, 0x80 to 0xBF, fall through to 1.
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

} // namespace

std::string vcardEscaped(std::string_view text) {
    std::string escaped;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\\' || c == ',' || c == ';') {
            escaped.push_back('\\');
            escaped.push_back(c);
        } else if (c == '\r' || c == '\n') {
            // A CR LF pair is one line break; without the skip its LF would add a second "\n".
            if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
                ++at;
            }
            escaped.append("\\n");
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            continue; // other control characters have no place in a card
        } else {
            escaped.push_back(c);
        }
    }
    return escaped;
}

std::string foldedLine(std::string_view line) {
    std::string folded;
    std::size_t lineOctets = 0;
    for (std::size_t at = 0; at < line.size();) {
        // A sequence cut off by the end of the text is shortened to the bytes left, so `at` stops
        // exactly at line.size().
        const std::size_t length =
            std::min(sequenceLength(static_cast<unsigned char>(line[at])), line.size() - at);
        if (lineOctets + length > vcardLineOctets) {
            folded.append("\r\n ");
            // The blank that opens a continuation line counts towards its limit. 80 ASCII
            // characters become a line of 75, then a line of the blank and 5 more.
            lineOctets = 1;
        }
        folded.append(line.substr(at, length));
        lineOctets += length;
        at += length;
    }
    folded.append("\r\n");
    return folded;
}

std::string contactDisplayName(const ContactFields& contact) {
    if (!contact.field(displayName).empty()) {
        return contact.field(displayName);
    }
    std::string names =
        joined({contact.field(firstName), contact.field(middleName), contact.field(lastName)}, " ");
    if (!names.empty()) {
        return names;
    }
    const std::vector<std::string> emails = contactEmails(contact);
    if (!emails.empty()) {
        return emails.front();
    }
    return contact.field(company).empty() ? std::string("(no name)") : contact.field(company);
}

std::vector<std::string> contactEmails(const ContactFields& contact) {
    std::vector<std::string> found;
    const std::string& text = contact.field(email);
    for (std::size_t at = 0; at < text.size();) {
        // Without a further separator, find_first_of gives npos and min makes that the end of the
        // text. In "a@x; b@y" the blank after ';' yields end == at, an empty piece that is not
        // added.
        const std::size_t end = std::min(text.find_first_of(",; \t", at), text.size());
        if (end > at) {
            found.push_back(text.substr(at, end - at));
        }
        at = end + 1;
    }
    return found;
}

std::string vcardOf(const ContactFields& contact) {
    const auto value = [&](int field) { return vcardEscaped(contact.field(field)); };
    std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    card += foldedLine("FN:" + vcardEscaped(contactDisplayName(contact)));
    // N has five components: family, given and additional names, prefixes and suffixes. The
    // separating ';' are added outside value(), so they stay unescaped, while a ';' within a name
    // is escaped. The last ';' leaves the suffixes empty.
    card += foldedLine("N:" + value(lastName) + ";" + value(firstName) + ";" + value(middleName) +
                       ";" + value(honorific) + ";");
    for (const std::string& address : contactEmails(contact)) {
        card += foldedLine("EMAIL:" + vcardEscaped(address));
    }
    for (const TypedField& typed : typedProperties) {
        if (!contact.field(typed.field).empty()) {
            card += foldedLine(std::string(typed.property) + ":" + value(typed.field));
        }
    }
    const auto address = [&](std::string_view type, int street, int city, int region, int zip,
                             int country) {
        if (contact.field(street).empty() && contact.field(city).empty() &&
            contact.field(region).empty() && contact.field(zip).empty() &&
            contact.field(country).empty()) {
            return;
        }
        // The two empty components after the colon are the post office box and the extended
        // address, which come before the street in ADR.
        card +=
            foldedLine("ADR;TYPE=" + std::string(type) + ":;;" + value(street) + ";" + value(city) +
                       ";" + value(region) + ";" + value(zip) + ";" + value(country));
    };
    address("home", homeStreet, homeCity, homeRegion, homeZip, homeCountry);
    address("work", workStreet, workCity, workRegion, workZip, workCountry);
    if (!contact.field(company).empty()) {
        card += foldedLine("ORG:" + value(company));
    }
    if (!contact.field(jobTitle).empty()) {
        card += foldedLine("TITLE:" + value(jobTitle));
    }
    if (!contact.field(notes).empty()) {
        card += foldedLine("NOTE:" + value(notes));
    }
    card += "END:VCARD\r\n";
    return card;
}

} // namespace kelvane
