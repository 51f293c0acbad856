#include "repair/AddressBookRepair.h"

#include "job/OutputNames.h"
#include "job/Percent.h"
#include "repair/AddressRecord.h"
#include "repair/RepairTexts.h"

#include <algorithm>
#include <array>
#include <functional>

namespace kelvane {

namespace {

// The fields the list shows in its first four columns: Title, First Name, Middle Name and
// Last Name.
constexpr int titleField = 6;
constexpr int firstNameField = 1;
constexpr int middleNameField = 2;
constexpr int lastNameField = 3;

// A value the list shows as nothing or starting with a blank; a field not read shows nothing.
bool isBlank(std::optional<std::string_view> value) {
    return !value || value->empty() || value->front() == ' ';
}

// The walk starts a contact for the slot that begins exactly at the end of the file when the
// file ends on a record boundary. Only its First Name was read (a single space); a contact
// whose Last Name was read is a real one, even when every name is blank, so it stays.
void removeTrailingBlankContact(ContactResults& results, RepairView& view) {
    if (results.rowCount() == 0) {
        return;
    }
    const ContactItem& last = results.atRow(0);
    const std::optional<std::string_view> lastName = last.field(lastNameField);
    if (isBlank(last.field(titleField)) && isBlank(last.field(firstNameField)) &&
        isBlank(last.field(middleNameField)) && (!lastName || lastName->empty())) {
        results.removeLast();
        view.rowRemoved(0);
    }
}

// The listing's name: "KVAddBook.txt", or the first of "KVAddBook-2.txt", ... for which
// `isTaken` says no. Each taken name is an entry of the folder, so this ends.
std::string firstFreeListingName(const std::function<bool(const std::string&)>& isTaken) {
    const std::string stem = std::filesystem::path(contactListingName).stem().string();
    const std::string extension = std::filesystem::path(contactListingName).extension().string();
    std::string candidate(contactListingName);
    for (std::uint64_t number = 2; isTaken(candidate); ++number) {
        candidate = stem + "-" + std::to_string(number) + extension;
    }
    return candidate;
}

std::string firstFreeListingName(const OutputFolder& outputs) {
    return firstFreeListingName([&](const std::string& name) { return outputs.holds(name); });
}

} // namespace

std::filesystem::path contactListingPath(const std::filesystem::path& outputFolder) {
    std::error_code error;
    return outputFolder / firstFreeListingName([&](const std::string& name) {
               return std::filesystem::exists(
                   std::filesystem::symlink_status(outputFolder / name, error));
           });
}

AddressBookResult repairAddressBook(const std::filesystem::path& sourcePath,
                                    const std::filesystem::path& outputFolder,
                                    ContactResults& results, RepairView& view,
                                    RunControl* control) {
    std::string failure;
    std::optional<SourceFile> source = SourceFile::open(sourcePath, &failure);
    if (!source) {
        AddressBookResult result;
        result.listingPath = contactListingPath(outputFolder);
        result.outcome = AddressBookOutcome::SourceUnreadable;
        result.reason = std::move(failure);
        return result;
    }
    return repairAddressBook(*source, outputFolder, results, view, control);
}

AddressBookResult repairAddressBook(SourceFile& source, const std::filesystem::path& outputFolder,
                                    ContactResults& results, RepairView& view,
                                    RunControl* control) {
    AddressBookResult result;
    result.listingPath = contactListingPath(outputFolder);
    const std::optional<OutputFolder> outputs =
        OutputFolder::open(result.listingPath.parent_path(), &result.reason);
    if (!outputs) {
        result.outcome = AddressBookOutcome::ListingNotCreated;
        return result;
    }
    return repairAddressBook(source, *outputs, results, view, control);
}

AddressBookResult repairAddressBook(SourceFile& source, const OutputFolder& outputs,
                                    ContactResults& results, RepairView& view,
                                    RunControl* control) {
    AddressBookResult result;
    const std::string name = firstFreeListingName(outputs);
    result.listingPath = outputs.path() / name;
    // Never replaces a file: the name was free a moment ago, and if it has been taken since,
    // the commit fails rather than replace it.
    std::optional<OutputFile> listing =
        outputs.createFile(name, &result.reason, ExistingTarget::Keep);
    if (!listing) {
        result.outcome = AddressBookOutcome::ListingNotCreated;
        return result;
    }

    const std::uint64_t fileLength = source.length();
    std::uint64_t offset = addressBookHeaderSize;
    int fieldNumber = 1;
    view.setStatusText(repairingAddressBookStatus);
    std::array<std::byte, 1000> slot{};
    ContactItem* contact = nullptr; // the one being read, the last of the file so far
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
            contact = &results.add();
            view.rowsInserted(0, 1);
        }
        contact->values.push_back(value);
        if (field.listColumn) {
            view.rowChanged(0);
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

    removeTrailingBlankContact(results, view);
    result.listingWritten = listing->commit(&result.reason);
    if (!result.listingWritten && result.outcome == AddressBookOutcome::Completed) {
        result.outcome = AddressBookOutcome::WriteFailed;
    }
    return result;
}

} // namespace kelvane
