// The person this program runs for, as the system's account database names them: what an
// installation registers as the owner.
#pragma once

#include <string>

namespace kelvane {

// The full name of the account the program runs as (the first field of its comment), or the
// login name when the account has no full name; empty when the account is unknown.
std::string accountOwnerName();

} // namespace kelvane
