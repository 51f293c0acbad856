#include "export/MailFileName.h"

#include "export/EncodedWords.h"
#include "export/MailDate.h"
#include "export/MimeHeader.h"
#include "job/TextTrim.h"
#include "repair/Utf16Text.h"

#include <array>

namespace kelvane {

namespace {

constexpr std::string_view noDate = "(no date)";
constexpr std::string_view noSender = "(no sender)";
constexpr std::string_view noSubject = "(no subject)";

struct Decoded {
    std::optional<char32_t> codePoint; // nothing: the bytes are no UTF-8 character
    std::size_t byteCount = 1;
};

// The character at `at`, checked as UTF-8 must be: no overlong form, no surrogate, nothing past
// U+10FFFF, no cut sequence.
Decoded decodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, lowest = 0x10000;
    } else {
        return {std::nullopt, 1};
    }
    if (text.size() - at < length) {
        return {std::nullopt, 1};
    }
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(text[at + index]);
        if ((next & 0xC0) != 0x80) {
            return {std::nullopt, 1};
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {std::nullopt, 1};
    }
    return {value, length};
}

// What a character becomes in a name.
enum class NameUse { Keep, Blank, Drop, Dash, Apostrophe };

struct CharacterRange {
    char32_t first;
    char32_t last;
    NameUse use;
};

constexpr std::array<CharacterRange, 21> characterUses = {
    {
        {0x00, 0x1F, NameUse::Blank}, // control characters, line breaks and tabs among them
        {'"', '"', NameUse::Apostrophe},
        {'*', '*', NameUse::Blank}, // this and the other characters Windows refuses in a name
        {'/', '/', NameUse::Dash},
        {':', ':', NameUse::Blank},
        {'<', '<', NameUse::Blank},
        {'>', '>', NameUse::Blank},
        {'?', '?', NameUse::Blank},
        {'\\', '\\', NameUse::Dash},
        {'|', '|', NameUse::Dash},
        {0x7F, 0xA0, NameUse::Blank}, // DEL, the C1 controls, the no-break space
        {0xAD, 0xAD, NameUse::Drop},  // soft hyphen
        {0x1680, 0x1680, NameUse::Blank},
        {0x2000, 0x200A, NameUse::Blank}, // spaces of other widths
        {0x200B, 0x200F, NameUse::Drop},  // zero-width characters and direction marks
        {0x2028, 0x2029, NameUse::Blank}, // line and paragraph separators
        {0x202A, 0x202E, NameUse::Drop},  // direction overrides, which can hide a name's real end
        {0x202F, 0x202F, NameUse::Blank},
        {0x2060, 0x206F, NameUse::Drop}, // word joiner, invisible operators, direction isolates
        {0x3000, 0x3000, NameUse::Blank},
        {0xFEFF, 0xFEFF, NameUse::Drop}, // byte order mark
    }};

NameUse useOf(char32_t codePoint) {
    for (const CharacterRange& range : characterUses) {
        if (codePoint >= range.first && codePoint <= range.last) {
            return range.use;
        }
    }
    return NameUse::Keep;
}

// Upper-case letters and the distance to their lower-case ones; `isPaired`: each even code
// point is upper case and the odd one after it its lower case (or, with `isOddUpper`, the other
// way round).
struct CaseRange {
    char32_t first;
    char32_t last;
    char32_t distance;
    bool isPaired;
    bool isOddUpper;
};

constexpr std::array<CaseRange, 11> caseRanges = {{
    {'A', 'Z', 0x20, false, false},
    {0xC0, 0xD6, 0x20, false, false},
    {0xD8, 0xDE, 0x20, false, false},
    {0x100, 0x137, 1, true, false},
    {0x139, 0x148, 1, true, true},
    {0x14A, 0x177, 1, true, false},
    {0x179, 0x17E, 1, true, true},
    {0x391, 0x3A1, 0x20, false, false},
    {0x3A3, 0x3AB, 0x20, false, false},
    {0x400, 0x40F, 0x50, false, false},
    {0x410, 0x42F, 0x20, false, false},
}};

char32_t lowerCaseOf(char32_t codePoint) {
    if (codePoint == 0x178) {
        return 0xFF; // Latin capital Y with diaeresis, whose small letter lies in Latin-1
    }
    for (const CaseRange& range : caseRanges) {
        if (codePoint < range.first || codePoint > range.last) {
            continue;
        }
        if (!range.isPaired) {
            return codePoint + range.distance;
        }
        const bool isUpper = (codePoint % 2 == 1) == range.isOddUpper;
        return isUpper ? codePoint + 1 : codePoint;
    }
    return codePoint;
}

// A display name with its quotes taken off and the characters they escaped kept.
std::string unquoted(std::string_view text) {
    std::string plain;
    bool isQuoted = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '"') {
            isQuoted = !isQuoted;
        } else if (text[at] == '\\' && isQuoted && at + 1 < text.size()) {
            plain.push_back(text[++at]);
        } else {
            plain.push_back(text[at]);
        }
    }
    return plain;
}

std::string decoded(std::string_view text) {
    return decodeEncodedWords(text).value_or(std::string(text));
}

// The subject of a Subject field, decoded.
std::string subjectOf(std::string_view subjectValue) {
    return decoded(unfoldedValue(subjectValue));
}

} // namespace

std::string plainNamePart(std::string_view text, std::size_t longestBytes) {
    std::string name;
    bool isBlankPending = false;
    // Past this the cut below is settled: what follows cannot reach into the name.
    const std::size_t enoughBytes = longestBytes + 4;
    for (std::size_t at = 0; at < text.size() && name.size() <= enoughBytes;) {
        Decoded character = decodeAt(text, at);
        at += character.byteCount;
        if (!character.codePoint) {
            // A run of bytes that are no UTF-8 stands as one replacement character.
            while (at < text.size() && !decodeAt(text, at).codePoint) {
                ++at;
            }
            character.codePoint = replacementCharacter;
        }
        char32_t codePoint = *character.codePoint;
        switch (useOf(codePoint)) {
        case NameUse::Drop:
            continue;
        case NameUse::Blank:
            codePoint = ' ';
            break;
        case NameUse::Dash:
            codePoint = '-';
            break;
        case NameUse::Apostrophe:
            codePoint = '\'';
            break;
        case NameUse::Keep:
            break;
        }
        if (codePoint == ' ') {
            isBlankPending = !name.empty();
            continue;
        }
        if (name.empty() && codePoint == '.') {
            continue; // a leading dot hides a file, and "." and ".." are no names
        }
        if (isBlankPending) {
            name.push_back(' ');
            isBlankPending = false;
        }
        appendUtf8(name, codePoint);
    }
    if (name.size() > longestBytes) {
        std::size_t cut = longestBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut; // back to the first byte of a character
        }
        name.resize(cut);
    }
    // Windows drops dots and blanks at a name's end, so two names would meet there.
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    return name;
}

std::string senderNameOf(std::string_view fromValue) {
    const std::string value = unfoldedValue(fromValue);
    // The '<' of the address, outside a quoted display name.
    std::size_t open = std::string::npos;
    bool isQuoted = false;
    for (std::size_t at = 0; at < value.size() && open == std::string::npos; ++at) {
        if (value[at] == '\\' && isQuoted) {
            ++at;
        } else if (value[at] == '"') {
            isQuoted = !isQuoted;
        } else if (value[at] == '<' && !isQuoted) {
            open = at;
        }
    }
    std::string_view display;
    std::string_view address;
    const std::string_view whole(value);
    if (open != std::string::npos) {
        display = whole.substr(0, open);
        const std::size_t close = whole.find('>', open);
        address = whole.substr(open + 1, close == std::string_view::npos ? std::string_view::npos
                                                                         : close - open - 1);
    } else if (const std::size_t comment = whole.find('(');
               comment != std::string_view::npos && whole.find('@') < comment) {
        // "ann@example.org (Ann Lee)": the old form, the name in a comment.
        address = whole.substr(0, comment);
        const std::size_t close = whole.rfind(')');
        display = whole.substr(comment + 1, close == std::string_view::npos || close < comment
                                                ? std::string_view::npos
                                                : close - comment - 1);
    } else {
        address = whole;
    }
    std::string name = decoded(trimmedBlanks(unquoted(trimmedBlanks(display))));
    if (trimmedBlanks(name).empty()) {
        name = std::string(trimmedBlanks(address));
    }
    return name;
}

std::string mailFileStem(std::string_view mail, const IndexedMailFacts& index) {
    const std::string_view header = headerBlockOf(mail);
    std::optional<std::int64_t> sent = sentTimeOf(header);
    if (!sent) {
        sent = index.sentTime;
    }
    std::string stem = sent ? sortableTimeOf(*sent) : std::string(noDate);

    const std::optional<HeaderField> from = findField(header, "From");
    std::string sender =
        from ? plainNamePart(senderNameOf(from->value), longestMailSender) : std::string();
    if (sender.empty()) {
        sender = plainNamePart(senderNameOf(index.from), longestMailSender);
    }
    stem += ' ';
    stem += sender.empty() ? noSender : sender;
    stem += " - ";

    const std::size_t subjectBytes = longestMailStem - stem.size();
    const std::optional<HeaderField> subjectField = findField(header, "Subject");
    std::string subject =
        subjectField ? plainNamePart(subjectOf(subjectField->value), subjectBytes) : std::string();
    if (subject.empty()) {
        subject = plainNamePart(decoded(index.subject), subjectBytes);
    }
    stem += subject.empty() ? noSubject : subject;
    return stem;
}

std::string caseFoldedName(std::string_view name) {
    std::string folded;
    folded.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const Decoded character = decodeAt(name, at);
        if (character.codePoint) {
            appendUtf8(folded, lowerCaseOf(*character.codePoint));
        } else {
            folded.push_back(name[at]);
        }
        at += character.byteCount;
    }
    return folded;
}

std::string MailFileNames::take(std::string_view stem) {
    // Each stem numbers on from the last number it gave, so many mails of one name cost no
    // search from the start each time.
    int& lastNumber = lastNumbers[caseFoldedName(stem)];
    while (true) {
        const int number = ++lastNumber;
        std::string name(stem);
        if (number > 1) {
            name += " (" + std::to_string(number) + ")";
        }
        name += mailFileExtension;
        if (!taken.contains(caseFoldedName(name))) {
            taken.insert(caseFoldedName(name));
            return name;
        }
    }
}

} // namespace kelvane
