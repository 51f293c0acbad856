// The words the front ends use for what the GPT reader met: why a header was not taken, and
// the notes a listing of a GPT disk carries.
#pragma once

#include "disk/PartitionTable.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// "its header's CRC-32 does not match", ...
std::string_view gptProblemText(GptHeaderProblem problem);

// One line per thing worth saying about the disk's GPT, without a lead-in: the backup used,
// a table that cannot be read, a hybrid boot record, entries left out. Empty on MBR disks.
std::vector<std::string> gptNoteTexts(const PartitionTableNotes& notes);

} // namespace kelvane
