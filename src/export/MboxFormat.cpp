/*
 * Builds one mbox entry in a single pass over the mail. The From line is worked out from the
 * header block alone, then the mail runs through MboxQuoting, which copies it and adds a '>' where
 * a line could be taken for a From line. Undecided line starts are held as two counts rather than
 * as bytes, so the output is the same however the mail is cut into pieces. One MboxQuoting serves
 * one mail: put for its pieces in order, then finish once.
 */
#include "export/MboxFormat.h"

#include "export/MailDate.h"
#include "export/MimeHeader.h"

#include <algorithm>

namespace kelvane {

namespace {

// The address of a From value: inside the last <...>, or the first word with an '@'. Only
// printable characters other than blanks stay, so the line keeps its two separating blanks.
std::string senderAddress(std::string_view fromValue) {
    const std::string value = unfoldedValue(fromValue);
    std::string_view address;
    const std::size_t open = value.rfind('<');
    // Without a '<' this is npos too, so a value lacking either bracket falls to the word search.
    const std::size_t close = open == std::string::npos ? open : value.find('>', open);
    if (close != std::string::npos) {
        address = std::string_view(value).substr(open + 1, close - open - 1);
    } else {
        for (std::size_t at = 0; at < value.size();) {
            const std::size_t end = std::min(value.find_first_of(" \t", at), value.size());
            const std::string_view word = std::string_view(value).substr(at, end - at);
            if (word.find('@') != std::string_view::npos) {
                address = word;
                break;
            }
            at = end + 1;
        }
    }
    std::string kept;
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F && c != '"') {
            kept.push_back(c);
        }
    }
    return kept.empty() ? std::string(unknownMboxSender) : kept;
}

constexpr std::string_view fromWord = "From ";

} // namespace

std::string mboxFromLine(std::string_view mail) {
    const std::string_view header = headerBlockOf(mail);
    const std::optional<HeaderField> from = findField(header, "From");
    const std::optional<std::int64_t> sent = sentTimeOf(header);
    return "From " + (from ? senderAddress(from->value) : std::string(unknownMboxSender)) + " " +
           (sent ? asctimeOf(*sent) : std::string(unknownMboxDate)) + "\n";
}

void appendMboxEntry(std::string_view mail, std::string& mbox) {
    mbox += mboxFromLine(mail);
    MboxQuoting quoting;
    quoting.put(mail, mbox);
    quoting.finish(mbox);
}

void MboxQuoting::put(std::string_view piece, std::string& mbox) {
    if (piece.empty()) {
        return;
    }
    isEmpty = false;
    lastByte = piece.back();
    for (std::size_t at = 0; at < piece.size();) {
        // Once a line is decided, its rest is copied in one go; only a newline makes the next byte
        // a line start again.
        if (isInLine) {
            const std::size_t newline = piece.find('\n', at);
            const std::size_t next = newline == std::string_view::npos ? piece.size() : newline + 1;
            mbox.append(piece.substr(at, next - at));
            isInLine = newline == std::string_view::npos;
            at = next;
            continue;
        }
        const char c = piece[at++];
        // The line ended while still undecided, as ">>" or "Fro" would: it goes out unchanged.
        if (c == '\n') {
            putLineStart(mbox);
            mbox.push_back(c);
            continue;
        }
        // A '>' counts as a quote only before the first byte of "From "; after "Fr" it settles the
        // line as ordinary text.
        if (c == '>' && heldFromBytes == 0) {
            ++heldQuotes;
            continue;
        }
        // The index stays in range because a full match resets heldFromBytes through putLineStart.
        if (c == fromWord[heldFromBytes]) {
            if (++heldFromBytes < fromWord.size()) {
                continue;
            }
            // The held quotes follow this one, so ">From " becomes ">>From ".
            mbox.push_back('>');
            putLineStart(mbox);
        } else {
            putLineStart(mbox);
            mbox.push_back(c);
        }
        isInLine = true;
    }
}

void MboxQuoting::putLineStart(std::string& mbox) {
    mbox.append(heldQuotes, '>').append(fromWord.substr(0, heldFromBytes));
    heldQuotes = 0;
    heldFromBytes = 0;
}

void MboxQuoting::finish(std::string& mbox) {
    // A mail may end inside an undecided line start, whose bytes have not been written yet.
    putLineStart(mbox);
    // The mail ends with a line end, so that the next "From " starts a line of its own.
    if (!isEmpty && lastByte != '\n') {
        mbox.append("\r\n");
    }
    mbox.push_back('\n');
}

} // namespace kelvane
