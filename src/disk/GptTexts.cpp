/*
 * Words the findings of a GPT read as notes, one string for each. The reasons come from one
 * function as clauses without capital or full stop, because the notes set them inside parentheses.
 * The notes are built from the recorded results alone, so no disk is read here.
 */
#include "disk/GptTexts.h"

namespace kelvane {

std::string_view gptProblemText(GptHeaderProblem problem) {
    switch (problem) {
    case GptHeaderProblem::None:
        return "it is intact";
    case GptHeaderProblem::NoSignature:
        return "there is no GPT header";
    case GptHeaderProblem::BadHeaderSize:
        return "its header size is impossible";
    case GptHeaderProblem::HeaderCrc:
        return "its header's CRC-32 does not match";
    case GptHeaderProblem::WrongLocation:
        return "the header says it lies elsewhere";
    case GptHeaderProblem::BadEntrySize:
        return "its entry size is impossible";
    case GptHeaderProblem::EntryArrayTooLarge:
        return "its entry array is larger than any real table";
    case GptHeaderProblem::EntriesOutsideDisk:
        return "its entry array lies outside the disk";
    case GptHeaderProblem::EntriesCrc:
        return "its entry array's CRC-32 does not match";
    case GptHeaderProblem::DiskSizeUnknown:
        return "the disk's size, and so its last sector, is not known";
    }
    return "it is damaged";
}

std::vector<std::string> gptNoteTexts(const PartitionTableNotes& notes) {
    std::vector<std::string> lines;
    // Without a protective entry no GPT is expected, so its absence gives no note.
    if (!notes.hasProtectiveEntry) {
        return lines;
    }
    const GptNotes& gpt = notes.gpt;
    // Tested before found, because a table taken from the backup is marked as found too. An intact
    // primary matches neither branch and adds no line.
    if (gpt.usedBackup) {
        lines.push_back("the primary GPT is damaged (" +
                        std::string(gptProblemText(gpt.primaryProblem)) +
                        "); the partitions come from the backup GPT at the disk's end");
    } else if (!gpt.found) {
        lines.push_back("the disk's GPT cannot be read (primary: " +
                        std::string(gptProblemText(gpt.primaryProblem)) +
                        "; backup: " + std::string(gptProblemText(gpt.backupProblem)) +
                        "); only the complete disk can be searched");
    }
    // Independent of the branches above, so this line can follow either of them, as can the count
    // of skipped entries.
    if (notes.hybridMbr) {
        lines.push_back("the boot record is a hybrid of MBR and GPT; the GPT's partitions are "
                        "listed");
    }
    if (gpt.entriesSkipped != 0) {
        lines.push_back(std::to_string(gpt.entriesSkipped) +
                        " GPT entries end before they start and are left out");
    }
    return lines;
}

} // namespace kelvane
