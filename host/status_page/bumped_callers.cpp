/*
 * Lists the bumped callers whose delay still runs. waiting() opens the keyed file once it exists
 * and keeps it open for later calls, then turns each record's packed date and time into a moment,
 * drops those already over and sorts the rest.
 */
#include "status_page/bumped_callers.h"

#include <algorithm>
#include <cstring>

#include "common/civil_clock.h"

namespace wgs::status {

namespace {

/* The bumped-user record: user-ID, then the packed date and time of the bump. */
constexpr size_t bump_record_length = 34;
constexpr size_t bump_date_at = 30, bump_time_at = 32;

uint16_t little_endian_at(const std::vector<uint8_t>& record, size_t at) {
    return uint16_t(record[at] | record[at + 1] << 8);
}

std::optional<clock_seconds> bump_moment(const std::vector<uint8_t>& record) {
    const uint16_t d = little_endian_at(record, bump_date_at), t = little_endian_at(record, bump_time_at);
    // Seconds are packed in steps of two: a time word of 27685 splits into 13, 33 and 5, which is
    // 13:33:10.
    return clock_of({(d >> 9) + first_year, (d >> 5) & 15, d & 31, t >> 11, (t >> 5) & 63, (t & 31) * 2});
}

}  // namespace

std::vector<delayed_caller> bumped_callers::waiting(clock_seconds now, int delay_seconds) {
    std::vector<delayed_caller> found;
    try {
        if (!file_) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path_, ec))
                return found;
            file_ = keyed_file::open_existing(path_);
        }
        if (file_->record_length() != bump_record_length)
            return found;
        for (const auto& record : file_->records()) {
            const auto bumped = bump_moment(record);
            // A delay ending exactly at `now` counts as over.
            if (!bumped || *bumped + delay_seconds <= now)
                continue;
            const auto* text = reinterpret_cast<const char*>(record.data());
            // The length is bounded because a user-ID filling its whole field has no closing NUL.
            found.push_back({std::string(text, strnlen(text, bump_date_at)), *bumped + delay_seconds});
        }
    } catch (const std::exception&) {
        /* The page goes on without the list; the module reports its own file. */
        found.clear();
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.until < b.until; });
    return found;
}

}  // namespace wgs::status
