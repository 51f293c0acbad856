// The folder a raw search writes its files into: the one its context names, or else the job's
// save folder, opened when the first file is written (a search that finds nothing needs no
// folder) and kept for the rest of the search.
#pragma once

#include "platform/OutputFolder.h"
#include "raw/RawSearch.h"

#include <optional>
#include <string_view>

namespace kelvane {

class SearchOutputs {
public:
    explicit SearchOutputs(RawSearchContext& context) : context(context) {}

    // The path the file `name` gets.
    std::filesystem::path pathOf(std::string_view name) const;
    // A new file `name`, or nothing with `failure` set to its path and the reason.
    std::optional<OutputFile> create(std::string_view name, ExistingTarget existing,
                                     std::optional<OutputFailure>& failure);

private:
    RawSearchContext& context;
    std::optional<OutputFolder> opened;
};

} // namespace kelvane
