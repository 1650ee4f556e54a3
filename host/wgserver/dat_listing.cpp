/*
 * Prints a keyed data file as text, a line for each record. list_data_file turns away what is not
 * a regular file, prints nothing for an empty one, and opens the rest read-only. Each record then
 * goes through line_of, which picks the layout from the record's length alone.
 */
#include "wgserver/dat_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host_services.h"
#include "runtime/keyed_file.h"
#include "runtime/host_runtime.h"
#include "common/visible_text.h"

namespace wgs {

namespace {

/* The bumped-user record: user-ID, then the packed date and time of the bump. */
constexpr size_t bump_record_length = 34;
constexpr size_t bump_date_at = 30, bump_time_at = 32;

// The key ends at the first NUL or after room bytes, so one that fills its field needs no
// terminator.
std::string key_of(const std::vector<uint8_t>& record, size_t room) {
    const auto* text = reinterpret_cast<const char*>(record.data());
    return std::string(text, strnlen(text, std::min(room, record.size())));
}

// Low byte first: 21 5a reads as 0x5a21. The caller must know that at + 1 is inside the record.
uint16_t little_endian_at(const std::vector<uint8_t>& record, size_t at) {
    return uint16_t(record[at] | record[at + 1] << 8);
}

std::string line_of(const std::vector<uint8_t>& record) {
    if (record.size() == bump_record_length) {
        const std::string user = visible(key_of(record, bump_date_at));
        const std::string date = date_text(little_endian_at(record, bump_date_at));
        return fmt::format("{} {} {}", user, date, time_text(little_endian_at(record, bump_time_at)));
    }
    // The hex covers the whole record, key included: bytes 41 00 print as "A 4100".
    return fmt::format("{} {:02x}", visible(key_of(record, record.size())), fmt::join(record, ""));
}

}  // namespace

void list_data_file(const std::filesystem::path& file, std::FILE* out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        const bool exists = std::filesystem::exists(file, ec);
        if (!exists || std::filesystem::is_directory(file, ec))
            throw bad_input(fmt::format("{}: cannot read: {}", file.string(), std::strerror(exists ? EISDIR : ENOENT)));
        throw bad_input(fmt::format("{}: expected a keyed data file, found something else", file.string()));
    }
    /* The host takes an empty file for a new one: it holds no records. */
    if (std::filesystem::file_size(file, ec) == 0 && !ec) return;
    const auto keyed = keyed_file::open_read_only(file);
    for (const auto& record : keyed->records())
        fmt::print(out, "{}\n", line_of(record));
}

}  // namespace wgs
