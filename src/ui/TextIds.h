// The captions that come from the language file, each with its number and the English text
// shown when the language file has none. The same number means the same text on every step.
#pragma once

namespace kelvane::ui {

// Pairs a number of the language file with its English fallback. The number is a key, not an
// index: 3, 6, 7 and 17 have no constant, so number 4 stands at index 3 of allInterfaceTexts. Keep
// a number's meaning once it is given out, since the language file knows the text by it. Nothing
// ties the constants to that array: a new one left out of it still compiles, but is missed by
// whatever walks the array.
struct InterfaceText {
    // Unique among the constants below. They run up to 206, so a new text can take 207 without
    // disturbing the others.
    int textId;
    // Points to a string literal, which lasts as long as the program. The copies of the struct in
    // allInterfaceTexts share the pointer, and nothing has to free it.
    const char* defaultText;
};

namespace Text {
// inline gives each constant one definition however many sources include the header, and constexpr
// lets allInterfaceTexts be built at compile time. The constants therefore have to stand above
// that array.
inline constexpr InterfaceText selectDisk{0, "Select Disk"};
inline constexpr InterfaceText diskProperties{1, "Disk Properties"};
// StepMenu words the title of its modes submenu the same way, which is why the menu texts from 40
// on have no entry of their own for it.
inline constexpr InterfaceText recoveryModes{2, "Recovery Modes"};
// The leading blanks are part of the text and push the word to the right. Unlike the trailing
// blanks of message boxes they are kept here, so a translation has to bring its own.
inline constexpr InterfaceText propertiesHeader{
    4, "                                                            Properties"};
inline constexpr InterfaceText searchAndRepair{5, "Search and Repair"};
// In Qt captions "&" marks the letter after it as the shortcut and is not drawn: this one reads
// Next and answers Alt+X. A translation may choose another letter, but not the one it gives to
// Back, which stands beside Next on the later steps.
inline constexpr InterfaceText next{8, "Ne&xt"};
inline constexpr InterfaceText selectPartition{9, "Select Partition"};
inline constexpr InterfaceText partitionDetails{10, "Partition Details"};
inline constexpr InterfaceText partitionParameters{11, "Partition Parameters"};
// The words of partitionDetails (10) behind leading blanks. The blanks make it a different string,
// so it has a number of its own and a comparison with 10 fails.
inline constexpr InterfaceText partitionDetailsHeader{
    12, "                                                     Partition Details"};
inline constexpr InterfaceText startSector{13, "Start Sector"};
inline constexpr InterfaceText endSector{14, "End Sector"};
inline constexpr InterfaceText back{15, "&Back"};
inline constexpr InterfaceText savingInformation{16, "Saving Information"};
inline constexpr InterfaceText enterSavingPath{18, "Enter Saving Path"};
inline constexpr InterfaceText sourcePath{28, "Source Path :"};
// Texts after the first ones: every other text a step, dialog or message shows. Trailing
// blanks that widen a message box are added where the box is shown, not kept here; "%1" and
// "%2" are filled in where the text is used, and "\n" in a language file is a line break.
// The menus
inline constexpr InterfaceText optionsMenu{40, "Op&tions"};
// StepMenu creates its items from literals of its own. When the English wording of a menu text
// changes here, change it there too, or a lookup by the English words no longer finds the item's
// text.
inline constexpr InterfaceText viewReportMenu{41, "&View Report"};
inline constexpr InterfaceText exitMenu{43, "E&xit"};
inline constexpr InterfaceText supportMenu{44, "&Support"};
inline constexpr InterfaceText onlineMenu{45, "&Online"};
inline constexpr InterfaceText telephonicMenu{46, "&Telephonic"};
inline constexpr InterfaceText helpMenu{47, "&Help"};
// StepMenu's literal for this item ends in blanks that are left out here, so the two are not equal
// character for character.
inline constexpr InterfaceText contentsMenu{48, "&Contents"};
inline constexpr InterfaceText aboutMenu{49, "&About..."};
// The recovery modes, as the mode buttons and the menu show them
inline constexpr InterfaceText recoverAndRepairMode{50, "Recover and Repair"};
inline constexpr InterfaceText recoverAddressBookMode{51, "Recover and Repair Address Book"};
inline constexpr InterfaceText repairIncredimailFileMode{52, "Repair Incredimail File"};
// The caption StepMenu gives the repairIncredimailFile command on every step but the first, where
// the mode's own name is shown. Both captions belong to one command, so translate them as two
// names of the same action.
inline constexpr InterfaceText repairAndUndeleteMode{53, "Repair and Undelete"};
inline constexpr InterfaceText repairAddressBookMode{54, "Repair Address Book"};
// The frame's icon buttons
inline constexpr InterfaceText viewReportTip{55, "View Report"};
// The tips repeat words of the menu without "&": a tooltip has no shortcut letter and would show
// the sign itself. That is why "Help" and "&Help" are two texts.
inline constexpr InterfaceText helpTip{56, "Help"};
inline constexpr InterfaceText exitTip{57, "Exit"};
// The tree and the properties
inline constexpr InterfaceText myComputer{58, "My Computer"};
inline constexpr InterfaceText completeDisk{59, "Complete Disk"};
inline constexpr InterfaceText physicalDiskNumberRow{60, "Physical Disk Number"};
inline constexpr InterfaceText modelRow{61, "Model"};
inline constexpr InterfaceText mediaTypeRow{62, "Media Type"};
inline constexpr InterfaceText cylinderRow{63, "Cylinder"};
inline constexpr InterfaceText headRow{64, "Head"};
inline constexpr InterfaceText sectorsPerTrackRow{65, "Sectors Per Track"};
inline constexpr InterfaceText diskSizeRow{66, "Disk Size"};
// A separate text from physicalDiskNumberRow (60). Each has its own number and translation, so
// exchanging the two constants changes the words shown.
inline constexpr InterfaceText diskNumberRow{67, "Disk Number"};
inline constexpr InterfaceText partitionNumberRow{68, "Partition Number"};
inline constexpr InterfaceText partitionTypeRow{69, "Partition Type"};
inline constexpr InterfaceText modeRow{70, "Mode"};
inline constexpr InterfaceText partitionSizeRow{71, "Partition Size"};
inline constexpr InterfaceText noteRow{72, "Note"};
// Buttons
inline constexpr InterfaceText browse{73, "Bro&wse"};
// Reads the same as browse (73) but has O as its shortcut where that one has W, so both buttons
// can stand in one window without sharing a key. A translation should keep the two letters
// different.
inline constexpr InterfaceText browseOutput{74, "Br&owse"};
inline constexpr InterfaceText stop{75, "&Stop"};
inline constexpr InterfaceText close{76, "&Close"};
inline constexpr InterfaceText saveData{77, "&Save Data"};
inline constexpr InterfaceText showData{78, "&Show Data"};
// Longer than stop (75) but with the same shortcut letter, S, which saveData and showData use as
// well. Check the letters of a window's other buttons before adding one of these to it.
inline constexpr InterfaceText stopSearching{79, "&Stop Searching"};
inline constexpr InterfaceText selectAll{80, "Select All"};
inline constexpr InterfaceText ok{81, "OK"};
// The repair paths step
inline constexpr InterfaceText setImhPath{82, "Set .IMH file Path"};
inline constexpr InterfaceText setAddressBookPath{83, "Set Address Book Path"};
inline constexpr InterfaceText setMailsFolder{84, "Set Path for Saving Mails"};
inline constexpr InterfaceText setRepairedAddressBookFolder{85, "Set Repaired Address Book Path"};
inline constexpr InterfaceText filePath{86, "File Path :"};
inline constexpr InterfaceText chooseSaveFolder{87, "Select Path for Saving Mails"};
inline constexpr InterfaceText chooseRepairFolder{88, "Select folder for Repaired Mails"};
// The search step
inline constexpr InterfaceText diskSelected{89, "Disk Selected      : "};
// The blanks before the colon are part of the label. This text and diskSelected also end in a
// blank after the colon, while modeSelected, currentSector and filesRecovered end at the colon
// itself, so a value appended to those three follows without a space.
inline constexpr InterfaceText partitionSelected{90, "Partition Selected  : "};
inline constexpr InterfaceText modeSelected{91, "Mode Selected     :"};
inline constexpr InterfaceText currentSector{92, "Current Sector     :"};
inline constexpr InterfaceText filesRecovered{93, "Total Files Recovered :"};
inline constexpr InterfaceText searching{94, "Searching"};
inline constexpr InterfaceText searchingIndexFile{95, "Searching .IMH File..."};
// With sector 2048 in place of "%1" this reads "Searching data from sector : 2048". A translation
// that drops the marker loses the number.
inline constexpr InterfaceText searchingFromSector{96, "Searching data from sector : %1"};
inline constexpr InterfaceText savingDataAt{97, "Saving data at %1. Please Wait..."};
inline constexpr InterfaceText searchingAddressBook{98, "Searching Address Book..."};
inline constexpr InterfaceText searchingRecords{99, "Searching Records..."};
// The only marker is the place to open it from, set off by an empty line. notOpened (179) also
// names what could not be opened, so the two take different numbers of values.
inline constexpr InterfaceText cannotOpen{
    100, "No program on this system could open it. Open it by hand from here:\n\n%1"};
// Needs two values: what could not be written, and the reason in brackets. searchStopped (102) is
// the plain form for when there is nothing to fill in.
inline constexpr InterfaceText searchStoppedOnOutput{
    101, "The search stopped: %1 could not be written (%2)."};
inline constexpr InterfaceText searchStopped{102, "The search stopped"};
inline constexpr InterfaceText mailSearchCompleted{103, "Mail Search Process Completed"};
inline constexpr InterfaceText addressBookSearchCompleted{104,
                                                          "Address Book Search Process Completed"};
// Asks about a search; stopRepairQuestion (160) is the separate text that speaks of the current
// process.
inline constexpr InterfaceText stopSearchQuestion{105, "Do you want to stop this search ?"};
// Messages of the steps
inline constexpr InterfaceText exitQuestion{106, "Do you want to exit ?"};
inline constexpr InterfaceText noModeChosen{107, "Please select mode before continuing further"};
// The name says negative while the text asks for more than zero. Whether zero itself is refused is
// decided by the check that shows the message, not here.
inline constexpr InterfaceText startSectorNegative{108, "Start sector should be greater than zero"};
inline constexpr InterfaceText startSectorInvalid{109, "Invalid start sector"};
inline constexpr InterfaceText endSectorNegative{110, "End sector should be greater than zero"};
inline constexpr InterfaceText endSectorInvalid{111, "Invalid end sector"};
// Close in wording to startSectorInvalid (109), yet a text of its own. The end sector has the same
// pair in 111 and 113, so a change to one message should be weighed against its partner.
inline constexpr InterfaceText startSectorNotValid{112, "Start sector is not valid"};
inline constexpr InterfaceText endSectorNotValid{113, "End sector is not valid"};
// The same English words as enterSavingPath (18). A lookup by words alone cannot tell the two
// apart, and one that walks allInterfaceTexts from the front meets 18 first; only the number
// separates them.
inline constexpr InterfaceText enterSavingPathMessage{114, "Enter Saving Path"};
// Names the path through "%1". createDestinationPath (124) asks nearly the same without a marker,
// so there the path has to be clear from the window.
inline constexpr InterfaceText createMissingPath{
    115, "Path :- %1 doesn't exists. Do you want to create this path ?"};
inline constexpr InterfaceText errorCreatingPath{116, "Error Creating Path"};
// The compiler joins the two literals into one string. The blank at the end of the first piece
// keeps "search" and "may" apart, so leave it there when rewrapping the line.
inline constexpr InterfaceText folderHoldsEarlierSearch{
    117, "The folder already holds %1 and other files of an earlier search, which this search "
         "may replace. Do you want to use it ?"};
inline constexpr InterfaceText invalidFilePath{118, "Invalid file path"};
inline constexpr InterfaceText enterSourcePath{119, "Enter Source Path"};
inline constexpr InterfaceText sourcePathMissing{120, "Source path doesn't exist"};
inline constexpr InterfaceText invalidSourcePath{121, "Invalid source path"};
inline constexpr InterfaceText enterDestinationPath{122, "Enter Destination Path"};
inline constexpr InterfaceText sourceAndRepairedSame{123,
                                                     "Source and Repaired path cannot be same."};
inline constexpr InterfaceText createDestinationPath{
    124, "Destination path doesn't exists. Do you want to create this path ?"};
inline constexpr InterfaceText failedToAccess{125, "Failed to access %1"};
// Ends in a colon because a list of disks is meant to follow. There is no marker, so the list has
// to be appended, not filled in.
inline constexpr InterfaceText unreadableDisks{
    126, "These disks cannot be read; they show no partitions:"};
inline constexpr InterfaceText helpNotFound{127, "The help document %1 was not found."};
// The about box and the telephone numbers
inline constexpr InterfaceText aboutTitle{128, "About Kelvane for Incredimail"};
inline constexpr InterfaceText makerLine{129, "Recovery tools for mail and contacts"};
inline constexpr InterfaceText licensedTo{130, "This product is licensed to:"};
// TelephonicBox sets its window title from a literal with these same words, so a change of wording
// belongs in both places.
inline constexpr InterfaceText telephonicTitle{131, "Telephonic Support"};
// The side pictures' captions
inline constexpr InterfaceText welcomeCaption{132, "Welcome"};
inline constexpr InterfaceText chooseModeCaption{133, "Choose a mode"};
inline constexpr InterfaceText pressNextCaption{134, "Go on with Next"};
inline constexpr InterfaceText choosePartitionCaption{135, "Choose a partition"};
inline constexpr InterfaceText whereMailsGoCaption{136, "Where mails go"};
inline constexpr InterfaceText whereContactsGoCaption{137, "Where contacts go"};
inline constexpr InterfaceText searchingMailsCaption{138, "Searching mails"};
inline constexpr InterfaceText searchingContactsCaption{139, "Searching contacts"};
inline constexpr InterfaceText repairFileCaption{140, "Repair a file"};
inline constexpr InterfaceText repairAddressBookCaption{141, "Repair an address book"};
// The results dialog
inline constexpr InterfaceText fromColumn{142, "From"};
inline constexpr InterfaceText dateColumn{143, "Date"};
inline constexpr InterfaceText attachmentNameColumn{144, "Attachment Name"};
inline constexpr InterfaceText attachmentSizeColumn{145, "Attachment Size"};
// 2048 in place of "%1" gives "2048 (Bytes)". The unit is part of the text, so the value has to be
// a plain count of bytes, not one already scaled.
inline constexpr InterfaceText bytesSize{146, "%1 (Bytes)"};
inline constexpr InterfaceText unknownSender{147, "Unknown"};
inline constexpr InterfaceText extractingMails{148, "Extracting Mail(s)"};
inline constexpr InterfaceText repairingAddressBook{149, "Repairing Address Book"};
inline constexpr InterfaceText savingMails{150, "Saving Mails..."};
inline constexpr InterfaceText noMessageFile{151, "Failed to get messages"};
// Promises that the mails found before the error are listed, so it fits only where the partial
// list is kept and shown. addressBookReadFailed (153) makes the same promise for contacts.
inline constexpr InterfaceText messageFileReadFailed{
    152, "Reading the message file failed. The mails found before the error are listed."};
inline constexpr InterfaceText addressBookReadFailed{
    153, "Reading the address book failed. The contacts read before the error are listed."};
inline constexpr InterfaceText listingWriteFailed{
    154, "Writing the contact listing failed. Check that the output folder has room."};
inline constexpr InterfaceText mailboxRepairCompleted{
    155, "Repairing of .IMH / .IMM file is completed."};
inline constexpr InterfaceText addressBookRepairCompleted{
    156, "Repairing of Address Book is completed."};
inline constexpr InterfaceText noItemSelected{157, "No Item(s) selected"};
// "(s)" serves one and many alike, so there is no separate text for the singular: a count of 1
// reads "1 Attachment(s) saved successfully". mailsSaved (159) works the same way.
inline constexpr InterfaceText attachmentsSaved{158, "%1 Attachment(s) saved successfully"};
inline constexpr InterfaceText mailsSaved{159, "%1 Mail(s) saved successfully"};
inline constexpr InterfaceText stopRepairQuestion{160, "Do you want to terminate current process?"};
// The contact listing's columns
inline constexpr InterfaceText titleColumn{161, "Title"};
// The listing's column headings hold consecutive numbers, 161 to 177. A further column would have
// to take a number from the end of the whole range, so do not work out a heading by counting on
// from the first.
inline constexpr InterfaceText firstNameColumn{162, "First Name"};
inline constexpr InterfaceText middleNameColumn{163, "Middle Name"};
inline constexpr InterfaceText lastNameColumn{164, "Last Name"};
inline constexpr InterfaceText displayNameColumn{165, "Display Name"};
inline constexpr InterfaceText emailColumn{166, "Email"};
inline constexpr InterfaceText phoneColumn{167, "Phone"};
inline constexpr InterfaceText addressColumn{168, "Address"};
inline constexpr InterfaceText cityColumn{169, "City"};
inline constexpr InterfaceText stateOrProvinceColumn{170, "State / Province"};
inline constexpr InterfaceText zipCodeColumn{171, "Zip Code"};
inline constexpr InterfaceText countryColumn{172, "Country"};
inline constexpr InterfaceText faxColumn{173, "Fax"};
inline constexpr InterfaceText mobileColumn{174, "Mobile"};
inline constexpr InterfaceText webPageColumn{175, "Web Page"};
inline constexpr InterfaceText companyNameColumn{176, "Company Name"};
inline constexpr InterfaceText jobTitleColumn{177, "Job Title"};
// Texts added since
inline constexpr InterfaceText searchingMails{178, "Searching Mails. Please Wait..."};
// "%1" is what could not be opened and "%2" the place to open it from. The markers are numbered,
// so a translation may put them in another order.
inline constexpr InterfaceText notOpened{
    179, "No program on this system could open %1.\nYou can open it by hand from:\n%2"};
// "It" points back to something already named, so this sentence makes sense only after a text that
// gives a file and its place, such as notOpened.
inline constexpr InterfaceText previewKept{180, "It stays there until this window is closed."};
// Takes three values: the folder, then two in the brackets that describe the disk. The question
// warns of lost data, so a translation must keep that agreeing means using the folder despite the
// risk.
inline constexpr InterfaceText folderOnDiskRead{
    181, "The folder %1 is on the disk being read (%2: %3). Writing there can overwrite the "
         "deleted mails the search looks for. Do you want to use it all the same ?"};
inline constexpr InterfaceText cannotBeReadRow{182, "Cannot Be Read"};
// The mode that finds everything, its search step and its summary
inline constexpr InterfaceText findEverythingMode{
    183, "Find everything (file systems and disk sectors)"};
// The words of the mode's name (183) with a line break where that has a blank, so the caption
// takes two lines. They are different strings with different numbers; change the wording in both.
inline constexpr InterfaceText findEverythingButton{
    184, "Find everything\n(file systems and disk sectors)"};
// The "\n" pairs are real line breaks once compiled and leave an empty line before the folder,
// which keeps a long path apart from the sentence.
inline constexpr InterfaceText folderNotShown{
    185, "No file manager on this system could show the folder. It is here:\n\n%1"};
inline constexpr InterfaceText openResultsFolder{186, "&Open results folder"};
inline constexpr InterfaceText currentPhase{187, "Current Phase     :"};
inline constexpr InterfaceText mailsWhole{188, "Mails Found Whole :"};
inline constexpr InterfaceText mailsDamaged{189, "Mails Damaged :"};
inline constexpr InterfaceText readingFileSystems{190, "Reading the file systems"};
inline constexpr InterfaceText searchingSectorsForMails{191, "Searching the sectors for mails"};
inline constexpr InterfaceText searchingSectorsForAddressBooks{
    192, "Searching the sectors for address books"};
// Names a step that removes repeats, the count of which duplicatesFolded (196) reports.
inline constexpr InterfaceText keepingEachMailOnce{193, "Keeping each mail once"};
inline constexpr InterfaceText findingCompleted{194, "Finding everything is completed"};
// Says that the results so far are kept, so it suits a stop that leaves them in place.
// findingCompleted (194) is the text for a run that reached its end.
inline constexpr InterfaceText findingStopped{
    195, "Finding everything was stopped; what was found until then is kept"};
inline constexpr InterfaceText duplicatesFolded{196, "Duplicates folded : %1"};
// Four values, a name and three counts: "Disk sectors", 12, 3 and 5 give "Disk sectors: 12 whole,
// 3 damaged, 5 found again". The counts are told apart only by the words beside them, so a
// translation has to keep each marker with its own word.
inline constexpr InterfaceText sourceCounts{197, "%1: %2 whole, %3 damaged, %4 found again"};
// This and the next two texts are bare names without a colon, so that they can stand as the name
// in sourceCounts, which brings the colon itself.
inline constexpr InterfaceText liveStoresSource{198, "Mail stores in use"};
inline constexpr InterfaceText deletedStoresSource{199, "Deleted mail stores"};
inline constexpr InterfaceText sectorsSource{200, "Disk sectors"};
inline constexpr InterfaceText contactListings{201, "Contact listings : %1"};
inline constexpr InterfaceText damagedKeptIn{202, "Damaged mails are kept apart in %1"};
inline constexpr InterfaceText mailProgramFilesIn{
    203, "Ready for your mail program (.eml, mbox, vCard, CSV): %1"};
// Two literals joined into one; the blank after "the" at the end of the first keeps the words
// apart. Menu entries and file endings in it have to match what that program shows, so translate
// them with care.
inline constexpr InterfaceText thunderbirdImport{
    204, "Thunderbird: drag the .eml files onto a folder, or import the .mbox files with the "
         "ImportExportTools NG add-on; contacts: Address Book, Tools, Import."};
// Says that nothing was searched, so it fits only a disk that failed before any reading began. A
// failure later on needs a text that does not deny the results.
inline constexpr InterfaceText diskCannotBeOpened{205,
                                                  "Disk %1 cannot be read: nothing was searched."};
// "Not all" leaves open that some files were written, so the text does not tell the user to
// disregard the ones that are there.
inline constexpr InterfaceText mailProgramFilesNotWritten{
    206, "The files for mail programs could not all be written: %1"};
} // namespace Text

// Every text above, for looking a text up by its English words and for the checks that
// every language file has every text.
inline constexpr InterfaceText allInterfaceTexts[] = {
    Text::selectDisk,
    Text::diskProperties,
    Text::recoveryModes,
    Text::propertiesHeader,
    Text::searchAndRepair,
    Text::next,
    Text::selectPartition,
    Text::partitionDetails,
    Text::partitionParameters,
    Text::partitionDetailsHeader,
    Text::startSector,
    Text::endSector,
    Text::back,
    Text::savingInformation,
    Text::enterSavingPath,
    Text::sourcePath,
    Text::optionsMenu,
    Text::viewReportMenu,
    Text::exitMenu,
    Text::supportMenu,
    Text::onlineMenu,
    Text::telephonicMenu,
    Text::helpMenu,
    Text::contentsMenu,
    Text::aboutMenu,
    Text::recoverAndRepairMode,
    Text::recoverAddressBookMode,
    Text::repairIncredimailFileMode,
    Text::repairAndUndeleteMode,
    Text::repairAddressBookMode,
    Text::viewReportTip,
    Text::helpTip,
    Text::exitTip,
    Text::myComputer,
    Text::completeDisk,
    Text::physicalDiskNumberRow,
    Text::modelRow,
    Text::mediaTypeRow,
    Text::cylinderRow,
    Text::headRow,
    Text::sectorsPerTrackRow,
    Text::diskSizeRow,
    Text::diskNumberRow,
    Text::partitionNumberRow,
    Text::partitionTypeRow,
    Text::modeRow,
    Text::partitionSizeRow,
    Text::noteRow,
    Text::browse,
    Text::browseOutput,
    Text::stop,
    Text::close,
    Text::saveData,
    Text::showData,
    Text::stopSearching,
    Text::selectAll,
    Text::ok,
    Text::setImhPath,
    Text::setAddressBookPath,
    Text::setMailsFolder,
    Text::setRepairedAddressBookFolder,
    Text::filePath,
    Text::chooseSaveFolder,
    Text::chooseRepairFolder,
    Text::diskSelected,
    Text::partitionSelected,
    Text::modeSelected,
    Text::currentSector,
    Text::filesRecovered,
    Text::searching,
    Text::searchingIndexFile,
    Text::searchingFromSector,
    Text::savingDataAt,
    Text::searchingAddressBook,
    Text::searchingRecords,
    Text::cannotOpen,
    Text::searchStoppedOnOutput,
    Text::searchStopped,
    Text::mailSearchCompleted,
    Text::addressBookSearchCompleted,
    Text::stopSearchQuestion,
    Text::exitQuestion,
    Text::noModeChosen,
    Text::startSectorNegative,
    Text::startSectorInvalid,
    Text::endSectorNegative,
    Text::endSectorInvalid,
    Text::startSectorNotValid,
    Text::endSectorNotValid,
    Text::enterSavingPathMessage,
    Text::createMissingPath,
    Text::errorCreatingPath,
    Text::folderHoldsEarlierSearch,
    Text::invalidFilePath,
    Text::enterSourcePath,
    Text::sourcePathMissing,
    Text::invalidSourcePath,
    Text::enterDestinationPath,
    Text::sourceAndRepairedSame,
    Text::createDestinationPath,
    Text::failedToAccess,
    Text::unreadableDisks,
    Text::helpNotFound,
    Text::aboutTitle,
    Text::makerLine,
    Text::licensedTo,
    Text::telephonicTitle,
    Text::welcomeCaption,
    Text::chooseModeCaption,
    Text::pressNextCaption,
    Text::choosePartitionCaption,
    Text::whereMailsGoCaption,
    Text::whereContactsGoCaption,
    Text::searchingMailsCaption,
    Text::searchingContactsCaption,
    Text::repairFileCaption,
    Text::repairAddressBookCaption,
    Text::fromColumn,
    Text::dateColumn,
    Text::attachmentNameColumn,
    Text::attachmentSizeColumn,
    Text::bytesSize,
    Text::unknownSender,
    Text::extractingMails,
    Text::repairingAddressBook,
    Text::savingMails,
    Text::noMessageFile,
    Text::messageFileReadFailed,
    Text::addressBookReadFailed,
    Text::listingWriteFailed,
    Text::mailboxRepairCompleted,
    Text::addressBookRepairCompleted,
    Text::noItemSelected,
    Text::attachmentsSaved,
    Text::mailsSaved,
    Text::stopRepairQuestion,
    Text::titleColumn,
    Text::firstNameColumn,
    Text::middleNameColumn,
    Text::lastNameColumn,
    Text::displayNameColumn,
    Text::emailColumn,
    Text::phoneColumn,
    Text::addressColumn,
    Text::cityColumn,
    Text::stateOrProvinceColumn,
    Text::zipCodeColumn,
    Text::countryColumn,
    Text::faxColumn,
    Text::mobileColumn,
    Text::webPageColumn,
    Text::companyNameColumn,
    Text::jobTitleColumn,
    Text::searchingMails,
    Text::notOpened,
    Text::previewKept,
    Text::folderOnDiskRead,
    Text::cannotBeReadRow,
    Text::findEverythingMode,
    Text::findEverythingButton,
    Text::folderNotShown,
    Text::openResultsFolder,
    Text::currentPhase,
    Text::mailsWhole,
    Text::mailsDamaged,
    Text::readingFileSystems,
    Text::searchingSectorsForMails,
    Text::searchingSectorsForAddressBooks,
    Text::keepingEachMailOnce,
    Text::findingCompleted,
    Text::findingStopped,
    Text::duplicatesFolded,
    Text::sourceCounts,
    Text::liveStoresSource,
    Text::deletedStoresSource,
    Text::sectorsSource,
    Text::contactListings,
    Text::damagedKeptIn,
    Text::mailProgramFilesIn,
    Text::thunderbirdImport,
    Text::diskCannotBeOpened,
    Text::mailProgramFilesNotWritten,
};

} // namespace kelvane::ui
