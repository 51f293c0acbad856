#include "repair/AddressBookRepair.h"

#include "job/OutputNames.h"
#include "platform/OutputFile.h"
#include "repair/AddressRecord.h"
#include "repair/RepairTexts.h"

#include <algorithm>
#include <array>

namespace kelvane {

namespace {

// Columns of the trailing-row check: Title, First Name, Middle Name, Last Name.
constexpr std::size_t titleColumn = 0;
constexpr std::size_t firstNameColumn = 1;
constexpr std::size_t middleNameColumn = 2;
constexpr std::size_t lastNameColumn = 3;

bool isBlankCell(const std::string& text) {
    return text.empty() || text.front() == ' ';
}

// The walk starts a row for the slot that begins exactly at the end of the file when the file
// ends on a record boundary. That row has only its First Name set (to a single space); a real
// record's Last Name cell is never truly empty, so such a row can be told apart and dropped.
void removeTrailingBlankRow(RepairView& view) {
    if (view.rowCount() == 0) {
        return;
    }
    if (isBlankCell(view.cellText(0, titleColumn, blankRowCellLimit)) &&
        isBlankCell(view.cellText(0, firstNameColumn, blankRowCellLimit)) &&
        isBlankCell(view.cellText(0, middleNameColumn, blankRowCellLimit)) &&
        view.cellText(0, lastNameColumn, blankRowCellLimit).empty()) {
        view.deleteRow(0);
    }
}

int percentOf(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0 : static_cast<int>(std::min(part, whole) * 100 / whole);
}

} // namespace

std::filesystem::path contactListingPath(const std::filesystem::path& outputFolder) {
    return outputFolder / contactListingName;
}

AddressBookResult repairAddressBook(const std::filesystem::path& sourcePath,
                                    const std::filesystem::path& outputFolder, RepairView& view,
                                    RunControl* control) {
    std::optional<SourceFile> source = SourceFile::open(sourcePath);
    if (!source) {
        AddressBookResult result;
        result.listingPath = contactListingPath(outputFolder);
        result.outcome = AddressBookOutcome::SourceUnreadable;
        return result;
    }
    return repairAddressBook(*source, outputFolder, view, control);
}

AddressBookResult repairAddressBook(SourceFile& source, const std::filesystem::path& outputFolder,
                                    RepairView& view, RunControl* control) {
    AddressBookResult result;
    result.listingPath = contactListingPath(outputFolder);
    std::optional<OutputFile> listing = OutputFile::create(result.listingPath);
    if (!listing) {
        result.outcome = AddressBookOutcome::ListingNotCreated;
        return result;
    }

    const std::uint64_t fileLength = source.length();
    std::uint64_t offset = addressBookHeaderSize;
    int fieldNumber = 1;
    view.setStatusText(repairingAddressBookStatus);
    std::array<std::byte, 1000> slot{};
    // Every pass moves the offset on by a slot's width, so the walk ends with the file.
    while (offset <= fileLength) {
        view.setProgress(percentOf(offset, fileLength));
        if (fieldNumber == 1 && control != nullptr && !control->checkpoint()) {
            result.outcome = AddressBookOutcome::Stopped;
            break;
        }
        const AddressField& field = *addressField(fieldNumber);
        // Bytes past the end of the file count as NUL.
        std::fill(slot.begin(), slot.end(), std::byte{0});
        const std::optional<std::size_t> read =
            source.readAt(offset, std::span(slot).first(field.width));
        if (!read) {
            result.outcome = AddressBookOutcome::ReadFailed;
            result.failure = ReadFailure{offset};
            break;
        }
        const std::string value = listingValue(std::span(slot).first(field.width));
        if (fieldNumber == 1) {
            view.insertRow(0, "");
        }
        if (field.listColumn) {
            view.setCell(0, static_cast<std::size_t>(*field.listColumn), value);
        }
        if (fieldNumber <= lastListedField) {
            listing->write(contactListingLine(fieldNumber, value));
        }
        offset += field.width;
        if (offset > fileLength) {
            listing->write(contactSeparator);
            break;
        }
        if (++fieldNumber > static_cast<int>(addressRecordFieldCount)) {
            listing->write(contactSeparator);
            offset += addressRecordTrailerSize;
            fieldNumber = 1;
        }
    }

    removeTrailingBlankRow(view);
    if (!listing->commit() && result.outcome == AddressBookOutcome::Completed) {
        result.outcome = AddressBookOutcome::WriteFailed;
    }
    return result;
}

} // namespace kelvane
