#include "report/ReportLog.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace kelvane {

namespace {

constexpr std::string_view lineEnd = "\r\n";
// Enough numbers to pass over any realistic pile of reports without looping for ever.
constexpr unsigned long long maxReportProbes = 100000;

// The decimal value of "Count"; a text that is not a number gives 0.
unsigned long long counterValue(const std::string& text) {
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

std::filesystem::path reportPath(const std::string& folder, unsigned long long number) {
    // std::filesystem adds exactly one separator, whether or not the folder ends in one.
    return std::filesystem::path(folder) / (std::to_string(number) + ".txt");
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Creates the file only when no file of that name exists ("x": never replace a report).
FileHandle createNewFile(const std::filesystem::path& path) {
    return FileHandle(std::fopen(path.c_str(), "wbx"));
}

} // namespace

std::string reportDateText(const LocalDateTime& moment) {
    return std::to_string(moment.day) + "\\" + std::to_string(moment.month) + "\\" +
           std::to_string(moment.year);
}

std::string reportTimeText(const LocalDateTime& moment) {
    return std::to_string(moment.hour) + ":" + std::to_string(moment.minute) + ":" +
           std::to_string(moment.second);
}

std::string rawReportSummary(const RecoveryJob& job) {
    std::string summary;
    const auto line = [&summary](std::string_view label, std::string_view value) {
        summary.append(label).append(value).append(lineEnd);
    };
    line("Disk Selected : ", diskLabelFor(job.diskNumber));
    line("Partition  : ", job.partitionLabel);
    line("Mode Selected : ", modeName(job.mode));
    line("Sectors Searched : ", std::to_string(job.searchStartSector.load()) + " to " +
                                    std::to_string(job.lastBatchSector.load()));
    line("Total File(s) Recovered : ", std::to_string(job.filesRecovered.load()));
    line("Last File Recovered : ", job.lastFileRecovered);
    return summary;
}

std::string repairReportSummary(const RecoveryJob& job) {
    std::string summary;
    summary.append("Mode Selected : ").append(modeName(job.mode)).append(lineEnd);
    summary.append(".IMH File Path: ").append(job.sourcePath).append(lineEnd);
    summary.append("Repaired File Path: ").append(job.repairedFilePath).append(lineEnd);
    return summary;
}

std::optional<std::string> composeReport(const RecoveryJob& job, SettingsStore& settings,
                                         Clock& clock) {
    if (isRawMode(job.mode)) {
        return writeReportFile(job.installFolder, rawReportSummary(job), settings, clock);
    }
    if (isRepairMode(job.mode)) {
        return writeReportFile(job.installFolder, repairReportSummary(job), settings, clock);
    }
    return std::nullopt;
}

std::optional<std::string> writeReportFile(std::string folder, std::string summary,
                                           SettingsStore& settings, Clock& clock) {
    const std::string counter =
        settings.readSetting(RootKey::ClassesRoot, reportCounterKey, reportCounterValue);
    // Numbering starts at 1; "Count" names the newest report, which is reused only while its
    // file does not exist. Any existing file is passed over for the next free number.
    unsigned long long number = counter.empty() ? 1 : counterValue(counter);
    number = number == 0 ? 1 : number;
    FileHandle file;
    std::filesystem::path path;
    for (unsigned long long probe = 0; probe < maxReportProbes; ++probe, ++number) {
        path = reportPath(folder, number);
        file = createNewFile(path);
        if (file) {
            break;
        }
        if (errno != EEXIST) {
            return std::nullopt; // the folder cannot be written: no entry, nothing published
        }
        // That number is taken by an older report: try the next one.
    }
    if (!file) {
        return std::nullopt;
    }
    settings.writeSetting(RootKey::ClassesRoot, reportCounterKey, reportCounterValue,
                          std::to_string(number));

    const LocalDateTime moment = clock.now();
    std::string entry(reportSeparator);
    entry.append(lineEnd).append(reportDateText(moment));
    entry.append(lineEnd).append(reportTimeText(moment));
    entry.append(lineEnd).append(summary);

    const bool written = std::fwrite(entry.data(), 1, entry.size(), file.get()) == entry.size() &&
                         std::fflush(file.get()) == 0;
    const bool closed = std::fclose(file.release()) == 0;
    settings.writeProductSetting(reportFileValue, path.string());
    if (!written || !closed) {
        return std::nullopt;
    }
    return path.string();
}

} // namespace kelvane
