#include "rescue/MailHeaders.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace kelvane {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view withoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

void readFields(std::string_view mail, MailHeaders& headers) {
    std::string* filling = nullptr; // the field whose folded lines go on
    std::size_t at = 0;
    while (at < mail.size()) {
        const std::size_t end = std::min(mail.find('\n', at), mail.size());
        const std::string_view line = withoutLineEnd(mail.substr(at, end - at));
        at = end + 1;
        if (line.empty()) {
            break; // the header block ends at its blank line
        }
        if (line.front() == ' ' || line.front() == '\t') {
            // A folded line; one of blanks only is folding white space and adds nothing.
            const std::size_t text = line.find_first_not_of(" \t");
            if (filling != nullptr && text != std::string_view::npos &&
                filling->size() < maxHeaderValueBytes) {
                filling->append(" ").append(line.substr(text, maxHeaderValueBytes));
                filling->resize(std::min(filling->size(), maxHeaderValueBytes));
            }
            continue;
        }
        filling = nullptr;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        for (auto [field, target] :
             {std::pair{"From", &headers.from}, std::pair{"Date", &headers.date},
              std::pair{"Subject", &headers.subject}}) {
            if (sameName(name, field) && target->empty()) {
                target->assign(value.substr(0, maxHeaderValueBytes));
                filling = target;
            }
        }
    }
}

} // namespace

std::optional<std::size_t> headerBlockLength(std::string_view mail) {
    for (std::size_t at = 0; at < mail.size();) {
        const std::size_t end = mail.find('\n', at);
        if (end == std::string_view::npos) {
            break;
        }
        if (withoutLineEnd(mail.substr(at, end - at)).empty()) {
            return end + 1;
        }
        at = end + 1;
    }
    return std::nullopt;
}

MailHeaders readMailHeaders(std::string_view mail) {
    MailHeaders headers;
    // The fields only describe a mail: when they cannot be read whole (no memory for them),
    // what was read stands, and the mail keeps its verdict and its place.
    try {
        readFields(mail, headers);
    } catch (const std::exception&) {
    }
    return headers;
}

} // namespace kelvane
