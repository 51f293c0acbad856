// What the benchmarks share: timing a piece of work, the peak resident size, a count taken from
// the environment, and a mailbox (index and message file) of given mails.
#pragma once

#include "job/MailIndexLayout.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

namespace kelvane::bench {

inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline std::uint64_t numberFrom(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// The bytes of an index file (its header, then a 300-byte record a mail giving its length) and
// of the message file holding `mails` back to back.
inline std::pair<std::string, std::string> indexedMailbox(const std::vector<std::string>& mails) {
    std::string index(kelvane::mail::indexSignature);
    index.resize(64, '\0');
    std::string messages;
    for (const std::string& mail : mails) {
        messages += mail;
        std::string record(300, '\0');
        record.replace(0, kelvane::mail::recordMarker.size(), kelvane::mail::recordMarker);
        const auto size = static_cast<std::uint32_t>(mail.size());
        for (int byte = 0; byte < 4; ++byte) {
            record[4 + static_cast<std::size_t>(byte)] =
                static_cast<char>((size >> (8 * byte)) & 0xFF);
        }
        index += record;
    }
    return {index, messages};
}

} // namespace kelvane::bench
