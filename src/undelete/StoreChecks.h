// How far a recovered copy can be checked against its format: an index begins with its
// signature and, with its message file, each record's message lies inside that file and
// begins with a header line; an address book begins with its signature; a message file with
// no index to check against begins with a header line. Nothing when the copy passes; else the
// reason it does not.
#pragma once

#include "repair/SourceFile.h"
#include "undelete/FileProblem.h"

#include <optional>
#include <string>

namespace kelvane {

std::optional<FileProblem> mailIndexProblem(SourceFile& index);
std::optional<FileProblem> messageFileProblem(SourceFile& index, SourceFile& messages);
std::optional<FileProblem> loneMessageFileProblem(SourceFile& messages);
std::optional<FileProblem> addressBookProblem(SourceFile& addressBook);

// The count of records in an index, as the repair walks them; nothing when it cannot be read.
std::optional<std::uint64_t> indexRecordCount(SourceFile& index);

// True when `text` begins with a header line: a field name of printable characters other
// than ':' and space, then ':'.
bool beginsWithHeaderLine(std::string_view text);

} // namespace kelvane
