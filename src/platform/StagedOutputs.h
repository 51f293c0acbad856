// Files a run writes only to look at them again before it decides which to keep (the rescue's
// carved mails, most of them copies of mails the file systems gave): held in memory up to a
// budget, and past it written into a folder on disk. A disk full of mails thus costs no more
// memory than the budget, and a copy that is dropped costs no file. Names are taken and refused
// as in the folder on disk; the staging holds files only, no subfolders.
#pragma once

#include "platform/OutputFolder.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace kelvane {

class StagedOutputs {
public:
    StagedOutputs(OutputFolder disk, std::size_t memoryBudget);
    StagedOutputs(const StagedOutputs&) = delete;
    StagedOutputs& operator=(const StagedOutputs&) = delete;
    ~StagedOutputs();

    // A handle to write through; it must not outlive the staging. Its path is the disk folder's.
    OutputFolder folder() const;
    // The bytes of the file `name` when memory holds it; nothing when it went to disk.
    const std::string* held(std::string_view name) const;
    // Drops the file `name`, from memory or from the folder on disk.
    bool remove(std::string_view name, std::string* failure = nullptr);
    const OutputFolder& diskFolder() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace kelvane
