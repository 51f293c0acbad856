/*
 * Turns a mail's date text into Unix seconds, and Unix seconds back into two fixed text forms.
 * Going in, unixTimeOfMailDate cuts the unfolded field into words, checks day, month, year and
 * clock, and takes off the zone's offset; sentTimeOf feeds it a Date field or the tail of a
 * Received field. Going out, momentOf splits the seconds into a UTC date and clock for printing.
 * Both ways share one day count from 1 Jan 1970, so daysFromCivil and civilFromDays must stay
 * inverses of each other.
 */
#include "export/MailDate.h"

#include "export/MimeHeader.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kelvane {

namespace {

constexpr std::array<std::string_view, 12> monthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 7> dayNames = {"Thu", "Fri", "Sat", "Sun",
                                                      "Mon", "Tue", "Wed"}; // 1 Jan 1970 first

// Days since 1 Jan 1970 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // The year is taken to begin in March, which puts the leap day last, so January and February
    // belong to the year before: 3 Mar 2006 stays in 2006, 3 Feb 2006 counts in 2005.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Days before the month, counted from March at 153 for each five months: March gives 2 / 5 =
    // 0, April 155 / 5 = 31. For 3 Mar 2006 the day of the year is 2, the day of the 400-year era
    // 2193, and the result 5 * 146097 + 2193 - 719468 = 13210.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Undoes daysFromCivil: 13210 becomes day 2193 of era 5, then year 6 of that era and day 2 of that
// year, and so 3 Mar 2006.
Civil civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Commas part words as blanks do. The views point into `text`, which must outlive them, and eight
// words are the limit, so a long field can't grow the list.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> found;
    std::size_t at = 0;
    while (found.size() < 8) {
        at = text.find_first_not_of(" \t,", at);
        if (at == std::string_view::npos) {
            break;
        }
        const std::size_t end = text.find_first_of(" \t,", at);
        found.push_back(
            text.substr(at, end == std::string_view::npos ? text.size() - at : end - at));
        if (end == std::string_view::npos) {
            break;
        }
        at = end;
    }
    return found;
}

// Digits alone count: a sign, a blank or an empty text gives nothing. The callers' limit of 2 or 4
// digits also keeps the value far from overflowing an int.
std::optional<int> number(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

struct Clock {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

// "09:05:07" or "09:05".
std::optional<Clock> clockOf(std::string_view text) {
    const std::size_t firstColon = text.find(':');
    if (firstColon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t secondColon = text.find(':', firstColon + 1);
    const std::optional<int> hours = number(text.substr(0, firstColon), 2);
    const std::optional<int> minutes =
        number(text.substr(firstColon + 1, secondColon == std::string_view::npos
                                               ? std::string_view::npos
                                               : secondColon - firstColon - 1),
               2);
    const std::optional<int> seconds = secondColon == std::string_view::npos
                                           ? std::optional<int>(0)
                                           : number(text.substr(secondColon + 1), 2);
    if (!hours || !minutes || !seconds || *hours > 23 || *minutes > 59 || *seconds > 60) {
        return std::nullopt;
    }
    return Clock{*hours, *minutes, *seconds};
}

// "+0100" or "-0530" in seconds east of UTC; a zone name or nothing counts as UTC.
int zoneOffsetSeconds(std::string_view zone) {
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        if (const std::optional<int> digits = number(zone.substr(1), 4)) {
            // "-0530" gives 530: 5 hours and 30 minutes are 330 minutes, or 19800 seconds,
            // returned as -19800.
            const int seconds = (*digits / 100 * 60 + *digits % 100) * 60;
            return zone[0] == '-' ? -seconds : seconds;
        }
    }
    return 0;
}

// A Unix time split into its UTC date and clock.
struct Moment {
    std::int64_t days = 0; // since 1 Jan 1970
    Civil date{};
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

Moment momentOf(std::int64_t unixTime) {
    // Rounds down for times before 1970 too, where plain division would round towards zero: -1
    // gives day -1 and second 86399, not day 0 and a negative clock.
    const std::int64_t days = (unixTime >= 0 ? unixTime : unixTime - 86399) / 86400;
    const std::int64_t secondOfDay = unixTime - days * 86400;
    return {days, civilFromDays(days), static_cast<int>(secondOfDay / 3600),
            static_cast<int>(secondOfDay / 60 % 60), static_cast<int>(secondOfDay % 60)};
}

} // namespace

std::optional<std::int64_t> unixTimeOfMailDate(std::string_view dateField) {
    const std::string text = unfoldedValue(dateField);
    std::vector<std::string_view> parts = words(text);
    // The day's name is optional.
    if (!parts.empty() && !parts.front().empty() &&
        std::isalpha(static_cast<unsigned char>(parts.front().front())) != 0) {
        parts.erase(parts.begin());
    }
    if (parts.size() < 4) {
        return std::nullopt;
    }
    const std::optional<int> day = number(parts[0], 2);
    std::optional<unsigned> month;
    for (unsigned index = 0; index < monthNames.size(); ++index) {
        if (equalsIgnoringCase(parts[1].substr(0, 3), monthNames[index])) {
            month = index + 1;
        }
    }
    std::optional<int> year = number(parts[2], 4);
    if (year && parts[2].size() <= 2) {
        *year += *year < 50 ? 2000 : 1900; // two-digit years, as old mailers wrote them
    }
    const std::optional<Clock> clock = clockOf(parts[3]);
    // Two-digit years 70 to 99 mean 1970 to 1999 and 00 to 49 mean 2000 to 2049, while 50 to 69
    // become 1950 to 1969 and are refused here, as is a three-digit year.
    if (!day || !month || !year || !clock || *day < 1 || *day > 31 || *year < 1970) {
        return std::nullopt;
    }
    // The offset counts east of UTC and so is subtracted: 09:05:07 +0100 is 08:05:07 in UTC.
    const int offset = parts.size() > 4 ? zoneOffsetSeconds(parts[4]) : 0;
    return daysFromCivil(*year, *month, static_cast<unsigned>(*day)) * 86400 + clock->hours * 3600 +
           clock->minutes * 60 + clock->seconds - offset;
}

std::optional<std::int64_t> sentTimeOf(std::string_view headerBlock) {
    if (const std::optional<HeaderField> date = findField(headerBlock, "Date")) {
        if (const std::optional<std::int64_t> moment = unixTimeOfMailDate(date->value)) {
            return moment;
        }
    }
    // Without a date of its own, the time the first relay took the mail: after the ';' of the
    // top Received field.
    if (const std::optional<HeaderField> received = findField(headerBlock, "Received")) {
        const std::size_t semicolon = received->value.rfind(';');
        if (semicolon != std::string_view::npos) {
            return unixTimeOfMailDate(received->value.substr(semicolon + 1));
        }
    }
    return std::nullopt;
}

std::string asctimeOf(std::int64_t unixTime) {
    const Moment moment = momentOf(unixTime);
    std::array<char, 64> line{};
    // A negative day count leaves a negative remainder, hence the + 7: day -1 gives 6, "Wed". The
    // names pass through std::string because %s needs a terminated text, which a string_view
    // doesn't promise.
    std::snprintf(
        line.data(), line.size(), "%s %s %2u %02d:%02d:%02d %lld",
        std::string(dayNames[static_cast<std::size_t>(((moment.days % 7) + 7) % 7)]).c_str(),
        std::string(monthNames[moment.date.month - 1]).c_str(), moment.date.day, moment.hours,
        moment.minutes, moment.seconds, static_cast<long long>(moment.date.year));
    return std::string(line.data());
}

std::optional<std::string> asctimeOfMailDate(std::string_view dateField) {
    const std::optional<std::int64_t> moment = unixTimeOfMailDate(dateField);
    return moment ? std::optional<std::string>(asctimeOf(*moment)) : std::nullopt;
}

std::string sortableTimeOf(std::int64_t unixTime) {
    const Moment moment = momentOf(unixTime);
    std::array<char, 64> text{};
    // Zero-padded fields from year down to minute make the texts sort by time; seconds are
    // dropped, so two mails of one minute get the same text.
    std::snprintf(text.data(), text.size(), "%04lld-%02u-%02u %02d%02d",
                  static_cast<long long>(moment.date.year), moment.date.month, moment.date.day,
                  moment.hours, moment.minutes);
    return std::string(text.data());
}

} // namespace kelvane
