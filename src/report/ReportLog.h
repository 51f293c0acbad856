// The numbered report files: every finished or stopped run leaves a short dated summary in
// the install folder, and the newest file's path is published as "RPTFile". An older report
// is never replaced: a new entry takes the first free number.
#pragma once

#include "job/RecoveryJob.h"
#include "job/SettingsStore.h"
#include "platform/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace kelvane {

// The run counter lives outside the product key, directly under the classes root.
inline constexpr std::string_view reportCounterKey = "KVRawMails\\LogCount";
inline constexpr std::string_view reportCounterValue = "Count";

inline constexpr std::string_view reportSeparator =
    "\r\n=============================================================== \r\n";

// The summary lines of a raw search, each ending in CR LF.
std::string rawReportSummary(const RecoveryJob& job);
// The summary lines of a repair run, each ending in CR LF.
std::string repairReportSummary(const RecoveryJob& job);
// "3\3\2006" and "9:5:7": no leading zeros, the year in full.
std::string reportDateText(const LocalDateTime& moment);
std::string reportTimeText(const LocalDateTime& moment);

// Writes one report file with the summary for the job's mode into its install folder; writes
// nothing for a mode that is neither raw nor repair. The path written, if any.
std::optional<std::string> composeReport(const RecoveryJob& job, SettingsStore& settings,
                                         Clock& clock);

// Writes a dated entry with `summary` to a new numbered file in `folder`, records its number
// in "Count" and its path in "RPTFile". The file is complete and flushed on return. Nothing
// is written or published when no file can be created. The path written, if any.
std::optional<std::string> writeReportFile(std::string folder, std::string summary,
                                           SettingsStore& settings, Clock& clock);

} // namespace kelvane
