#include "repair/SaveMails.h"

#include "platform/OutputFolder.h"
#include "platform/ReadOnlyFile.h"
#include "repair/Attachments.h"
#include "repair/MailWriter.h"
#include "repair/RepairTexts.h"

namespace kelvane {

namespace {

// The folder as compared: normalised, without a trailing separator.
std::filesystem::path comparableFolder(const std::filesystem::path& folder) {
    std::filesystem::path normal = folder.lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

bool isDirectlyIn(const std::filesystem::path& file, const std::filesystem::path& folder) {
    return comparableFolder(file.parent_path()) == comparableFolder(folder) &&
           isPlainFileName(file.filename().string());
}

// A mail's own folder, which holds its attachments: its .eml name without the extension.
std::filesystem::path ownFolderOf(const MailItem& mail) {
    return std::filesystem::path(mail.emlPath).replace_extension();
}

class RowSaver {
public:
    RowSaver(const MailResults& results, const SavePlaces& places, SaveResult& result)
        : results(results), places(places), result(result),
          store(attachmentStoreFor(places.messageFilePath)),
          outputFolder(OutputFolder::open(places.outputFolder, &outputFolderFailure)) {}

    void saveRow(std::size_t row) {
        const MailRow& place = results.row(row);
        const MailItem& mail = results.mails()[place.mailIndex];
        // A message of size 0 has nothing to write.
        if (place.isMailRow() && mail.size != 0) {
            saveMail(row, mail);
        }
        if (place.attachmentIndex) {
            saveAttachment(row, mail.attachments[*place.attachmentIndex], ownFolderOf(mail));
        }
    }

private:
    void fail(std::size_t row, const std::filesystem::path& path, std::string reason) {
        result.failures.push_back({row, path, std::move(reason)});
    }

    void saveMail(std::size_t row, const MailItem& mail) {
        const std::filesystem::path& mailPath = mail.emlPath;
        if (!isDirectlyIn(mailPath, places.outputFolder)) {
            fail(row, mailPath, "not in the output folder");
            return;
        }
        if (!outputFolder) {
            fail(row, mailPath, outputFolderFailure);
            return;
        }
        const MailWriteResult written =
            writeMailFile(places.messageFilePath, mail.start, mail.size, *outputFolder,
                          mailPath.filename().string(), places.existing);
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

    void saveAttachment(std::size_t row, const AttachmentItem& attachment,
                        const std::filesystem::path& mailFolder) {
        const std::filesystem::path& source = attachment.source;
        const std::filesystem::path& target = attachment.target;
        // Only a plain name in the attachment store is copied, and only into a mail's own
        // folder directly under the output folder.
        if (!isDirectlyIn(source, store) || !isDirectlyIn(target, mailFolder) ||
            !isDirectlyIn(mailFolder, places.outputFolder)) {
            fail(row, target, "not in the attachment store or the output folder");
            return;
        }
        if (!outputFolder) {
            fail(row, target, outputFolderFailure);
            return;
        }
        std::string failure;
        // Neither the store nor the file in it is read through a link.
        std::optional<ReadOnlyFile> input =
            ReadOnlyFile::openInFolder(store, source.filename().string(), &failure);
        if (!input) {
            fail(row, source, "cannot read the attachment: " + failure);
            return;
        }
        const std::optional<OutputFolder> ownFolder =
            outputFolder->subfolder(mailFolder.filename().string(), true, &failure);
        if (!ownFolder) {
            fail(row, mailFolder, failure);
            return;
        }
        std::optional<OutputFile> output =
            ownFolder->createFile(target.filename().string(), &failure, places.existing);
        if (!output || !copyFileCompletely(*input, *output, failure)) {
            fail(row, target, "cannot copy the attachment: " + failure);
            return;
        }
        result.attachmentFiles.push_back({row, target});
    }

    const MailResults& results;
    const SavePlaces& places;
    SaveResult& result;
    std::filesystem::path store;
    std::string outputFolderFailure;
    std::optional<OutputFolder> outputFolder;
};

} // namespace

SaveResult saveTickedRows(const MailResults& results, std::span<const std::size_t> tickedRows,
                          const SavePlaces& places, RepairView& view, RunControl* control) {
    SaveResult result;
    RowSaver saver(results, places, result);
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
    return result;
}

} // namespace kelvane
