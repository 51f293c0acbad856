#include "repair/SaveMails.h"

#include "job/OutputNames.h"
#include "platform/OutputFolder.h"
#include "repair/Attachments.h"
#include "repair/MailWriter.h"
#include "repair/RepairTexts.h"

#include <set>

namespace kelvane {

namespace {

class RowSaver {
public:
    // `outputFolder` is null when the folder could not be opened, for `outputFolderFailure`.
    RowSaver(const MailResults& results, const SavePlaces& places, const OutputFolder* outputFolder,
             std::string outputFolderFailure, SaveResult& result)
        : results(results), places(places), result(result), outputFolder(outputFolder),
          outputFolderFailure(std::move(outputFolderFailure)) {}

    void saveRow(std::size_t row) {
        const MailRow& place = results.row(row);
        const MailItem& mail = results.mails()[place.mailIndex];
        // A message of size 0 has nothing to write.
        if (place.isMailRow() && mail.size != 0) {
            saveMail(row, mail);
        }
        // An attachment listed as not read has nothing to copy; its row says why.
        if (place.attachmentIndex && mail.attachments[*place.attachmentIndex].notRead.empty()) {
            saveAttachment(row, mail, mail.attachments[*place.attachmentIndex]);
        }
    }

private:
    void fail(std::size_t row, const std::filesystem::path& path, std::string reason) {
        result.failures.push_back({row, path, std::move(reason)});
    }

    void saveMail(std::size_t row, const MailItem& mail) {
        const std::string name = mailFileName(mail.number);
        const std::filesystem::path mailPath = places.outputFolder / name;
        if (!outputFolder) {
            fail(row, mailPath, outputFolderFailure);
            return;
        }
        SourceFile* source = messageSource();
        if (source == nullptr) {
            fail(row, places.messageFilePath,
                 "cannot open the message file: " + messageFileFailure);
            return;
        }
        const MailWriteResult written =
            writeMailFile(*source, mail.start, mail.size, *outputFolder, name, places.existing);
        switch (written.outcome) {
        case MailWriteOutcome::Written:
            result.mailFiles.push_back({row, mailPath});
            return;
        case MailWriteOutcome::SourceUnreadable:
            fail(row, places.messageFilePath, "cannot open the message file: " + written.reason);
            return;
        case MailWriteOutcome::ReadFailed:
            fail(row, places.messageFilePath,
                 "read error at offset " + std::to_string(written.failure->byteOffset));
            return;
        case MailWriteOutcome::DestinationFailed:
            fail(row, mailPath, "cannot write the mail file: " + written.reason);
            return;
        }
    }

    // Worked out when a row first needs it: most saves copy no attachment.
    const std::filesystem::path& storePath() {
        if (!knownStorePath) {
            knownStorePath = attachmentStoreFor(places.messageFilePath);
        }
        return *knownStorePath;
    }

    StoreFolder& store() {
        if (places.attachmentStore != nullptr) {
            return *places.attachmentStore;
        }
        if (!ownStore) {
            ownStore = std::make_unique<DiskStoreFolder>(storePath());
        }
        return *ownStore;
    }

    // The message file is opened at the first mail and read by every later one.
    SourceFile* messageSource() {
        if (places.openMessageFile != nullptr) {
            return places.openMessageFile;
        }
        if (!messageFile && messageFileFailure.empty()) {
            messageFile = SourceFile::open(places.messageFilePath, &messageFileFailure);
        }
        return messageFile ? &*messageFile : nullptr;
    }

    void saveAttachment(std::size_t row, const MailItem& mail, const AttachmentItem& attachment) {
        const std::string folderName = mailStem(mail.number);
        const std::filesystem::path mailFolder = places.outputFolder / folderName;
        const std::filesystem::path target = mailFolder / attachment.name;
        // Only a plain name is looked up in the store and written into the mail's own folder.
        if (!isPlainFileName(attachment.name)) {
            fail(row, target, "not a plain file name");
            return;
        }
        // Two rows of one mail that name the same file (an item made elsewhere than the
        // listing, which lists a file once) make one copy, counted once: the count is of files.
        if (copiedTargets.contains(target)) {
            return;
        }
        if (!outputFolder) {
            fail(row, target, outputFolderFailure);
            return;
        }
        std::string failure;
        // Neither the store nor the file in it is read through a link.
        const std::unique_ptr<FileReader> input = store().open(attachment.name, failure);
        if (!input) {
            fail(row, storePath() / attachment.name, "cannot read the attachment: " + failure);
            return;
        }
        const std::optional<OutputFolder> ownFolder =
            outputFolder->subfolder(folderName, true, &failure);
        if (!ownFolder) {
            fail(row, mailFolder, failure);
            return;
        }
        std::optional<OutputFile> output =
            ownFolder->createFile(attachment.name, &failure, places.existing);
        if (!output || !copyFileCompletely(*input, *output, failure)) {
            fail(row, target, "cannot copy the attachment: " + failure);
            return;
        }
        copiedTargets.insert(target);
        result.attachmentFiles.push_back({row, target});
    }

    const MailResults& results;
    const SavePlaces& places;
    SaveResult& result;
    std::optional<std::filesystem::path> knownStorePath;
    std::unique_ptr<DiskStoreFolder> ownStore; // when the places hand in none
    const OutputFolder* outputFolder;
    std::string outputFolderFailure;
    std::optional<SourceFile> messageFile;
    std::string messageFileFailure;                // why it could not be opened, once tried
    std::set<std::filesystem::path> copiedTargets; // attachment copies this save has made
};

void saveRows(const MailResults& results, std::span<const std::size_t> tickedRows, RowSaver& saver,
              SaveResult& result, RepairView& view, RunControl* control) {
    const std::size_t rows = results.rowCount();
    std::vector<bool> ticked(rows, false);
    for (const std::size_t row : tickedRows) {
        if (row < rows) {
            ticked[row] = true;
        }
    }
    view.setProgress(0);
    view.setStatusText(savingMailsStatus);
    for (std::size_t row = 0; row < rows; ++row) {
        view.setProgress(static_cast<int>(row * 100 / rows));
        if (!ticked[row]) {
            continue;
        }
        // Checked before each row's files are opened; what is finished stays.
        if (control != nullptr && !control->checkpoint()) {
            result.stopped = true;
            break;
        }
        saver.saveRow(row);
    }
    view.setStatusText(" ");
}

} // namespace

SaveResult saveTickedRows(const MailResults& results, std::span<const std::size_t> tickedRows,
                          const SavePlaces& places, RepairView& view, RunControl* control) {
    std::string failure;
    const std::optional<OutputFolder> outputs = OutputFolder::open(places.outputFolder, &failure);
    SaveResult result;
    RowSaver saver(results, places, outputs ? &*outputs : nullptr, std::move(failure), result);
    saveRows(results, tickedRows, saver, result, view, control);
    return result;
}

SaveResult saveTickedRows(const MailResults& results, std::span<const std::size_t> tickedRows,
                          const SavePlaces& places, const OutputFolder& outputs, RepairView& view,
                          RunControl* control) {
    SaveResult result;
    RowSaver saver(results, places, &outputs, {}, result);
    saveRows(results, tickedRows, saver, result, view, control);
    return result;
}

} // namespace kelvane
