/*
 * Lists the records of a board's bumped-user file with the end of each delay, or removes one
 * caller's record and audits it. Both take a missing file for a fault and an empty one for no
 * records. The listing opens the file read-only and adds the delay period from the option file to
 * each bump time. The lift finds the record, has the audit opened, erases the record and then
 * writes the entry, in that order.
 */
#include "delays/delay_records.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "common/civil_clock.h"
#include "common/scenario_values.h"
#include "common/visible_text.h"
#include "runtime/file_modes.h"
#include "runtime/keyed_file.h"
#include "runtime/option_file.h"

namespace wgs {

namespace {

const char* const bumped_file_name = "quellans.dat";
const char* const option_file_name = "quellans.mcv";
const char* const audit_file_name = "audit.log";

/* The bumped-user record: user-ID, then the packed date and time of the bump. */
constexpr size_t record_length = 34;
// The user-ID has the first 30 bytes, and two 16-bit words follow it, which makes up the 34.
constexpr size_t bump_date_at = 30, bump_time_at = 32;
/* The delay period, in seconds, as the module reads it. */
constexpr int delay_option = 23, longest_delay = 7200;

struct bump {
    std::string user_id;
    std::optional<clock_seconds> at;   /* none: the record holds no real date */
};

bump bump_of(const std::vector<uint8_t>& record) {
    const auto* text = reinterpret_cast<const char*>(record.data());
    // Low byte first, whatever the byte order of the machine.
    auto word = [&](size_t at) { return uint16_t(record[at] | record[at + 1] << 8); };
    const uint16_t date = word(bump_date_at), time = word(bump_time_at);
    // strnlen stops at the end of the field, should a user-ID fill it without a closing zero. The
    // date word holds the years since 1980 in its top 7 bits, then 4 bits of month and 5 of day;
    // the time word holds 5 bits of hour, 6 of minute and 5 of seconds halved. So the time 0x6C2F
    // is 13, 33 and 15, which is 13:33:30.
    return {std::string(text, strnlen(text, bump_date_at)),
            clock_of({1980 + (date >> 9), date >> 5 & 0xf, date & 0x1f, time >> 11, time >> 5 & 0x3f, (time & 0x1f) * 2})};
}

std::filesystem::path bumped_file(const delay_board& board) { return board.data_dir / bumped_file_name; }

/* Missing or empty: nobody was bumped on this board, or the host takes it for a new file. */
bool holds_records(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        throw bad_input(fmt::format("{}: cannot read: {}", file.string(), std::strerror(ENOENT)));
    // A file whose size cannot be read counts as holding records, so the caller goes on to open it
    // and does not take it for empty.
    return std::filesystem::file_size(file, ec) > 0 || ec;
}

// bump_of reads at fixed places up to byte 33, so a shorter record must be stopped here, before it
// would be read past its end.
void check_record_length(const keyed_file& f) {
    if (f.record_length() != record_length)
        throw bad_input(fmt::format("{}: expected records of {} bytes, found records of {}", f.path().string(),
                                    record_length, f.record_length()));
}

/* As the module reckons it: the delay added to the bump time, on its clock
** of even seconds. */
int delay_period(const delay_board& board) {
    board_setup look_up;
    look_up.data_dir = board.data_dir;
    look_up.modules_dir = board.modules_dir;
    const auto file = find_module_file(look_up, option_file_name);
    if (!file)
        throw bad_input(fmt::format("{}: not found in the data folder {} nor in the modules folder {}", option_file_name,
                                    board.data_dir.string(), board.modules_dir.string()));
    return int(option_file::load(*file)->number(delay_option, 0, longest_delay));
}

clock_seconds even(clock_seconds t) { return t - t % 2; }

}  // namespace

void list_delays(const delay_board& board, clock_seconds now, std::FILE* out) {
    const auto file = bumped_file(board);
    // Comes before the look-up of the period: a board without records lists nothing, even if its
    // option file cannot be found.
    if (!holds_records(file)) return;
    const int period = delay_period(board);
    const auto keyed = keyed_file::open_read_only(file);
    check_record_length(*keyed);
    for (const auto& record : keyed->records()) {
        const bump b = bump_of(record);
        if (!b.at) {
            fmt::print(out, "{} bumped at no real date and time: his next log-on removes the record\n", visible(b.user_id));
            continue;
        }
        // Both sides of the comparison go to even seconds. A bump at 1000 with a period of 601
        // runs until 1600, and at 1601, which counts as 1600, he is already free.
        const clock_seconds until = even(*b.at + period);
        fmt::print(out, "{} bumped {}, {} {}\n", visible(b.user_id), clock_text(*b.at),
                   even(now) < until ? "delayed until" : "free since", clock_text(until));
    }
}

std::string lift_delay(const delay_board& board, const std::string& user_id,
                       const std::function<audit_writer()>& open_audit) {
    // Comes first, so the messages further down can show the user-ID as it is, without visible.
    if (!is_user_id(user_id))
        throw bad_input(fmt::format("UID: expected a user-ID (1 to 29 printable characters), found \"{}\"", visible(user_id)));
    const auto file = bumped_file(board);
    auto none = [&] {
        return bad_input(fmt::format("{}: expected a user-ID with a record, found \"{}\"", file.string(), user_id));
    };
    if (!holds_records(file)) throw none();
    const auto keyed = keyed_file::open(file, record_length);
    std::vector<uint8_t> record(record_length);
    // erase_last_read takes no key and goes by this read, so no other read of the file may come
    // between them.
    if (!keyed->read_equal(user_id, record.data())) throw none();
    const audit_writer audit = open_audit();
    if (!keyed->erase_last_read())
        throw bad_input(fmt::format("{}: cannot remove the record of {}: {}", file.string(), user_id, keyed->last_error()));
    // The buffer still holds the copy read before the erasing, so the bump time can be told
    // although the record is gone.
    const bump b = bump_of(record);
    const std::string bumped = b.at ? clock_text(*b.at) : "at no real date";
    audit("wgserver delay lifted", fmt::format("User-ID: {}, bumped {}", user_id, bumped));
    return fmt::format("{}: delay lifted (bumped {})", user_id, bumped);
}

void lift_delay_in_folder(const delay_board& board, const std::string& user_id, clock_seconds now, std::FILE* out) {
    const auto audit_path = board.data_dir / audit_file_name;
    // Declared outside the lambda because the writer made there holds it by reference and is
    // called after the lambda has returned.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> audit(nullptr, std::fclose);
    const std::string answer = lift_delay(board, user_id, [&]() -> audit_writer {
        audit.reset(open_own_stream(audit_path, "a"));
        if (!audit)
            throw bad_input(fmt::format("{}: cannot write: {}", audit_path.string(), std::strerror(errno)));
        return [&](const std::string& title, const std::string& detail) {
            std::fputs(audit_line(now, title, detail).c_str(), audit.get());
            // fputs may only fill the buffer. Flushing here brings a write error to light while it
            // can still be thrown; the fclose of the unique_ptr would drop it.
            if (std::fflush(audit.get()) != 0)
                throw bad_input(fmt::format("{}: the record of {} is removed, but its audit entry could not be "
                                            "written: {}",
                                            audit_path.string(), user_id, std::strerror(errno)));
        };
    });
    fmt::print(out, "{}\n", answer);
}

}  // namespace wgs
