// How far a recovered copy can be checked against its format: an index begins with its
// signature and, with its message file, each record's message lies inside that file and
// begins with a header line; an address book begins with its signature; a message file with
// no index to check against begins with a header line. An IncrediMail 2 store's database and
// message files are checked as below. Nothing when the copy passes; else the
// reason it does not.
#pragma once

#include "repair/MailItem.h"
#include "repair/SourceFile.h"
#include "undelete/FileProblem.h"
#include "undelete/FoundFile.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kelvane {

std::optional<FileProblem> mailIndexProblem(SourceFile& index);
std::optional<FileProblem> messageFileProblem(SourceFile& index, SourceFile& messages);
// Every record of the index that fails that check, in the index's order, with the bytes of
// the message file it gives its mail; at most `maxFaults`, the last of which then stands for
// the rest of the file. An index that cannot be read places nothing from there on.
std::vector<RecordFault> messageFileFaults(SourceFile& index, SourceFile& messages,
                                           std::size_t maxFaults = maxRecordFaults);
std::optional<FileProblem> loneMessageFileProblem(SourceFile& messages);
std::optional<FileProblem> addressBookProblem(SourceFile& addressBook);
// A store's database begins with SQLite's header and, where the header keeps its page count,
// is exactly as long as its pages.
std::optional<FileProblem> storeDatabaseProblem(SourceFile& database);
// An IncrediMail 2 message file: each mail its database places in it (in the database's order)
// lies inside it and begins with a header line.
std::optional<FileProblem> storeMessageFileProblem(SourceFile& messages,
                                                   std::span<const MessageExtent> mails);
// Every mail placed there that fails that check, the same way.
std::vector<RecordFault> storeMessageFileFaults(SourceFile& messages,
                                                std::span<const MessageExtent> mails,
                                                std::size_t maxFaults = maxRecordFaults);

// Marks a copy that failed its format's check (`problem` set) as not proven: damaged with that
// reason, or, when it is damaged already by a cut, with the cut as its reason.
void applyFormatCheck(FoundFile& file, const std::optional<FileProblem>& problem);
// The same for a message file's records, the first fault being the copy's reason; a copy of
// its own bytes keeps every fault, so that its other mails are judged on their own.
void applyRecordFaults(FoundFile& file, std::vector<RecordFault> faults);

// The count of records in an index, as the repair walks them; nothing when it cannot be read.
std::optional<std::uint64_t> indexRecordCount(SourceFile& index);

// True when `text` begins with a header line: a field name of printable characters other
// than ':' and space, then ':'.
bool beginsWithHeaderLine(std::string_view text);

} // namespace kelvane
