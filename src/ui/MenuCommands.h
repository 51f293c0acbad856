// The command ids of the menu bar shared by the steps.
#pragma once

namespace kelvane::ui::MenuCommand {

inline constexpr int viewReport = 32772;
inline constexpr int exit = 32773;
inline constexpr int online = 32774;
inline constexpr int telephonic = 32776;
inline constexpr int contents = 32777;
inline constexpr int about = 32779;
inline constexpr int recoverAndRepair = 32780;
inline constexpr int recoverAddressBook = 32781;
inline constexpr int repairIncredimailFile = 32782;
inline constexpr int repairAddressBook = 32783;
inline constexpr int findEverything = 32784;

} // namespace kelvane::ui::MenuCommand
