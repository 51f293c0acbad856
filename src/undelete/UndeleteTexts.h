// The words for an undelete's typed results, the same for every front end.
#pragma once

#include "undelete/FileProblem.h"

#include <string>

namespace kelvane {

// "" for no problem; otherwise a phrase about the file ("its record holds no content").
std::string fileProblemText(const FileProblem& problem);

} // namespace kelvane
