// A contact as a vCard 4.0: UTF-8, CR LF line ends, lines folded at 75 octets (never inside a
// character), FN always present. The address book's fields map to N, FN, EMAIL, TEL (with its
// type), ADR (home and work), ORG, TITLE, URL and NOTE where they hold text.
#pragma once

#include "export/ContactRecords.h"

#include <string>
#include <string_view>

namespace kelvane {

inline constexpr std::size_t vcardLineOctets = 75;

// The name shown for a contact: its display name, else its names, else its first address, else
// its company; "(no name)" when it has none of them.
std::string contactDisplayName(const ContactFields& contact);

// The contact's e-mail addresses: the field holds one or several, split at ',', ';' and blanks.
std::vector<std::string> contactEmails(const ContactFields& contact);

std::string vcardOf(const ContactFields& contact);

// A text value with '\', ',', ';' and line breaks escaped.
std::string vcardEscaped(std::string_view text);

// The content line folded: CR LF and a blank before every 75 octets.
std::string foldedLine(std::string_view line);

} // namespace kelvane
