// The captions that come from the language file, each with its number and the English text
// shown when the language file has none. The same number means the same text on every step.
#pragma once

namespace kelvane::ui {

struct InterfaceText {
    int textId;
    const char* defaultText;
};

namespace Text {
inline constexpr InterfaceText selectDisk{0, "Select Disk"};
inline constexpr InterfaceText diskProperties{1, "Disk Properties"};
inline constexpr InterfaceText recoveryModes{2, "Recovery Modes"};
inline constexpr InterfaceText propertiesHeader{
    4, "                                                            Properties"};
inline constexpr InterfaceText searchAndRepair{5, "Search and Repair"};
inline constexpr InterfaceText next{8, "Ne&xt"};
inline constexpr InterfaceText selectPartition{9, "Select Partition"};
inline constexpr InterfaceText partitionDetails{10, "Partition Details"};
inline constexpr InterfaceText partitionParameters{11, "Partition Parameters"};
inline constexpr InterfaceText partitionDetailsHeader{
    12, "                                                     Partition Details"};
inline constexpr InterfaceText startSector{13, "Start Sector"};
inline constexpr InterfaceText endSector{14, "End Sector"};
inline constexpr InterfaceText back{15, "&Back"};
inline constexpr InterfaceText savingInformation{16, "Saving Information"};
inline constexpr InterfaceText enterSavingPath{18, "Enter Saving Path"};
inline constexpr InterfaceText sourcePath{28, "Source Path :"};
} // namespace Text

} // namespace kelvane::ui
