#include "repair/SaveMails.h"

#include "platform/OutputFile.h"
#include "repair/Attachments.h"
#include "repair/MailColumns.h"
#include "repair/MailWriter.h"
#include "repair/RepairTexts.h"

#include <charconv>
#include <cstdio>

namespace kelvane {

namespace {

// How much of a cell the save reads: offsets and sizes are decimal numbers, paths are longer.
constexpr std::size_t numberCellLimit = 20;
constexpr std::size_t pathCellLimit = 4096;

// A decimal cell as a number; anything that is not one reads as 0.
std::uint64_t decimalCell(const RepairView& view, std::size_t row, std::size_t column) {
    const std::string text = view.cellText(row, column, numberCellLimit);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

std::filesystem::path pathCell(const RepairView& view, std::size_t row, std::size_t column) {
    return std::filesystem::path(view.cellText(row, column, pathCellLimit));
}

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

std::string formatCount(std::string_view format, std::uint64_t count) {
    const std::size_t at = format.find("%d");
    std::string text(format.substr(0, at));
    text += std::to_string(count);
    text += format.substr(at + 2);
    return text;
}

class RowSaver {
public:
    RowSaver(RepairView& view, const SavePlaces& places, SaveResult& result)
        : view(view), places(places), result(result),
          store(attachmentStoreFor(places.messageFilePath)) {}

    void saveRow(std::size_t row) {
        const std::uint64_t start = decimalCell(view, row, startColumn);
        const std::uint64_t size = decimalCell(view, row, endColumn);
        const std::filesystem::path mailPath = pathCell(view, row, emlNameColumn);
        const std::string mailText = mailPath.string();
        // The mail's own folder is its file name without the extension.
        const std::size_t dot = mailText.rfind('.');
        std::filesystem::path mailFolder = dot == std::string::npos
                                               ? std::filesystem::path()
                                               : std::filesystem::path(mailText.substr(0, dot));

        if (size != 0 && mailText.size() > 3) {
            saveMail(row, start, size, mailPath);
        }
        const std::filesystem::path source = pathCell(view, row, sourceColumn);
        if (!source.empty()) {
            saveAttachment(row, source, pathCell(view, row, targetColumn), mailFolder);
        }
    }

private:
    void fail(std::size_t row, const std::filesystem::path& path, std::string reason) {
        result.failures.push_back({row, path, std::move(reason)});
    }

    void saveMail(std::size_t row, std::uint64_t start, std::uint64_t size,
                  const std::filesystem::path& mailPath) {
        if (!isDirectlyIn(mailPath, places.outputFolder)) {
            fail(row, mailPath, "not in the output folder");
            return;
        }
        const MailWriteResult written =
            writeMailFile(places.messageFilePath, start, size, mailPath);
        switch (written.outcome) {
        case MailWriteOutcome::Written:
            ++result.mailsSaved;
            return;
        case MailWriteOutcome::SourceUnreadable:
            fail(row, places.messageFilePath, "cannot open the message file");
            return;
        case MailWriteOutcome::ReadFailed:
            fail(row, places.messageFilePath,
                 "read error at offset " + std::to_string(written.failure->byteOffset));
            return;
        case MailWriteOutcome::DestinationFailed:
            fail(row, mailPath, "cannot write the mail file");
            return;
        }
    }

    void saveAttachment(std::size_t row, const std::filesystem::path& source,
                        const std::filesystem::path& target, std::filesystem::path mailFolder) {
        if (mailFolder.empty()) {
            mailFolder = target.parent_path();
        }
        // Only a plain name in the attachment store is copied, and only into a mail's own
        // folder directly under the output folder.
        if (!isDirectlyIn(source, store) || !isDirectlyIn(target, mailFolder) ||
            !isDirectlyIn(mailFolder, places.outputFolder)) {
            fail(row, target, "not in the attachment store or the output folder");
            return;
        }
        std::error_code error;
        std::filesystem::create_directory(mailFolder, error);
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(source, error))) {
            fail(row, source, "the attachment file is missing");
            return;
        }
        std::string failure;
        if (!copyFileCompletely(source, target, failure)) {
            fail(row, target, "cannot copy the attachment: " + failure);
            return;
        }
        ++result.attachmentsSaved;
    }

    RepairView& view;
    const SavePlaces& places;
    SaveResult& result;
    std::filesystem::path store;
};

} // namespace

bool hasTickedRow(const RepairView& view) {
    const std::size_t rows = view.rowCount();
    for (std::size_t row = 0; row < rows; ++row) {
        if (view.isRowTicked(row)) {
            return true;
        }
    }
    return false;
}

SaveResult saveTickedRows(RepairView& view, const SavePlaces& places, RunControl* control) {
    SaveResult result;
    RowSaver saver(view, places, result);
    const std::size_t rows = view.rowCount();
    view.setProgress(0);
    view.setStatusText(savingMailsStatus);
    for (std::size_t row = 0; row < rows; ++row) {
        view.setProgress(static_cast<int>(row * 100 / rows));
        if (!view.isRowTicked(row)) {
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

std::vector<std::string> saveCompletionMessages(const SaveResult& result) {
    std::vector<std::string> messages;
    if (result.attachmentsSaved > 0) {
        messages.push_back(formatCount(attachmentsSavedFormat, result.attachmentsSaved));
    }
    if (result.mailsSaved > 0) {
        messages.push_back(formatCount(mailsSavedFormat, result.mailsSaved));
    }
    return messages;
}

} // namespace kelvane
