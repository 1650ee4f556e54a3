/*
** Times are shown for the reader's bearings; the ratios and growths are
** the figures that carry from one machine to another.
*/
#include "bench/result_table.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/bench_rows.h"

namespace qbench {

namespace {

const double ratio_target = 1.5;     /* delay check against the bare look-up */
const double growth_target = 2.0;    /* delay check at the most records against the fewest */
const double per_line_growth_target = 1.2;  /* poll cost per busy line, the most lines against the fewest */
const double key_test_target = 1.2;  /* one key test against a plain set look-up of its text */
const double year_target_s = 60;     /* a simulated year of the 64-line board */
const double memory_growth_target = 1.25;  /* flat: the longest run's peak against the shortest's */
const double logon_target = 1.5;     /* a log-on's p99 against one password verification alone */
const double prompt_target = 3.0;    /* a command at the prompt against a bare loopback round trip */
const double bytes_per_line_target = 32 * 1024;  /* the host's memory for each caller on-line */
const double ssh_bytes_per_line_target = 64 * 1024;  /* an SSH caller's memory beyond a telnet caller's */
// Four times the lines may cost four times the CPU if growth is linear; 4.5 leaves an eighth on
// top for noise.
const double poll_growth_target = 4.5;  /* the host thread's CPU a poll, 1,024 lines against 256 */
const double system_share_target = 0.10;   /* of a throwaway run's CPU time */
const double wall_over_cpu_target = 1.10;  /* nothing waited on */
const double disk_over_memory_target = 1.30;
const double sweep_over_one_target = 1.50; /* given a free core each */
const double fit_over_record_target = 2.0;  /* fitting a history against making it */

// Picks the unit by size: 850 gives "850 ns", 1500 gives "1.50 us" and 2.5e6 gives "2.50 ms".
// Milliseconds are the largest unit, so 1.2 seconds reads "1200.00 ms". An empty value, from a
// benchmark that was filtered out, prints as a dash.
std::string duration(std::optional<double> ns) {
    if (!ns)
        return "-";
    if (*ns < 1e3)
        return fmt::format("{:.0f} ns", *ns);
    if (*ns < 1e6)
        return fmt::format("{:.2f} us", *ns / 1e3);
    return fmt::format("{:.2f} ms", *ns / 1e6);
}

// Rounds to the nearest power, so 1000 gives "10^3" and 2000 does too. n must not be 0, which has
// no logarithm.
std::string power_of_ten(size_t n) {
    return fmt::format("10^{}", static_cast<int>(std::lround(std::log10(static_cast<double>(n)))));
}

// Empty if either side is missing or the divisor is not above zero. A bare round trip of 0, which
// means no sample was taken, thus ends as a dash and "not run" and not as an infinite ratio.
std::optional<double> quotient(std::optional<double> a, std::optional<double> b) {
    if (!a || !b || *b <= 0)
        return std::nullopt;
    return *a / *b;
}

std::string times(std::optional<double> r) { return r ? fmt::format("{:.2f}x", *r) : "-"; }

std::string verdict(std::optional<double> value, double limit, bool strict) {
    if (!value)
        return "not run";
    return (strict ? *value < limit : *value <= limit) ? "met" : "MISSED";
}

void row(FILE* out, const std::string& what, const std::string& time, const std::string& against,
         const std::string& ratio, const std::string& target) {
    // The widths are minimums: a longer text is printed whole and pushes the rest of its row to
    // the right. The target comes last and unpadded, so it can be of any length.
    fmt::print(out, "{:<50} {:>10} {:>10} {:>8}  {}\n", what, time, against, ratio, target);
}

const char* caller_text(bool delayed) { return delayed ? "delayed caller" : "caller with no record"; }

void delay_rows(const figure_reporter& m, FILE* out) {
    for (bool delayed : {true, false}) {
        // These short words are part of the benchmark names, so they must match what was
        // registered, or the look-ups find nothing and the rows read "not run".
        const char* caller = delayed ? "delayed" : "none";
        for (size_t records : record_counts) {
            const auto check = m.nanoseconds(row_name(delay_check_row, caller, records));
            const auto floor = m.nanoseconds(row_name(floor_row, caller, records));
            const auto ratio = quotient(check, floor);
            row(out, fmt::format("delay check, {}, {} records", caller_text(delayed), power_of_ten(records)),
                duration(check), duration(floor), times(ratio),
                fmt::format("<= {}x  {}", ratio_target, verdict(ratio, ratio_target, false)));
            // The second floor has a record read in it, so it is shown for the delayed caller and
            // skipped for the one who has no record.
            if (!delayed)
                continue;
            const auto two_reads = m.nanoseconds(row_name(two_reads_floor_row, caller, records));
            const auto two_ratio = quotient(check, two_reads);
            row(out, "  beside its two reads (record and account)", "", duration(two_reads), times(two_ratio),
                fmt::format("<= {}x  {}", ratio_target, verdict(two_ratio, ratio_target, false)));
        }
        // Compares the check with itself at the two ends of record_counts, which must therefore be
        // ascending: 400 ns at the fewest and 700 ns at the most give 1.75x, within 2.0x.
        const auto fewest = m.nanoseconds(row_name(delay_check_row, caller, record_counts.front()));
        const auto most = m.nanoseconds(row_name(delay_check_row, caller, record_counts.back()));
        const auto growth = quotient(most, fewest);
        row(out,
            fmt::format("  growth {} -> {} records", power_of_ten(record_counts.front()),
                        power_of_ten(record_counts.back())),
            "", "", times(growth), fmt::format("<= {}x  {}", growth_target, verdict(growth, growth_target, false)));
    }
}

std::optional<double> per_line(const figure_reporter& m, const char* kind, int channels) {
    const auto poll = m.nanoseconds(row_name(kind, channels));
    if (!poll)
        return std::nullopt;
    // The benchmark times a whole poll, so 25,600 ns over 256 channels is 100 ns a line.
    return *poll / channels;
}

/* Against: the cost per busy line at the fewest lines, which a poll that
** grows linearly keeps. */
void poll_rows(const figure_reporter& m, FILE* out) {
    const int fewest = busy_channel_counts.front();
    // Every row below is divided by this, so if the smallest poll was filtered out, the growths
    // all print as dashes and the verdict is "not run".
    const auto base = per_line(m, poll_row, fewest);
    for (int channels : busy_channel_counts) {
        const auto line = per_line(m, poll_row, channels);
        const auto growth = quotient(line, base);
        // The target is set for the largest count alone. The first row is the base divided by
        // itself and reads 1.00x, and the sizes between are there to show the trend.
        const bool judged = channels == busy_channel_counts.back();
        row(out, fmt::format("poll, {} busy guarded channels, per line", channels), duration(line),
            duration(base), times(growth),
            judged ? fmt::format("<= {}x  {}", per_line_growth_target,
                                 verdict(growth, per_line_growth_target, false))
                   : "");
    }
    // register_poll adds the first-category benchmark at the largest count alone, so that is the
    // one size to look up here. The row has no target: it shows how much of a poll's cost comes
    // from running through the categories.
    const int most = busy_channel_counts.back();
    const auto first = per_line(m, first_category_poll_row, most);
    row(out, fmt::format("  {}, every user in the first category, per line", most), duration(first), duration(base),
        times(quotient(first, base)), "");
}

void key_test_rows(const figure_reporter& m, FILE* out) {
    const auto test = m.nanoseconds(key_test_row);
    const auto floor = m.nanoseconds(key_test_floor_row);
    const auto ratio = quotient(test, floor);
    row(out, "key test of a line's user", duration(test), duration(floor), times(ratio),
        fmt::format("<= {}x  {}", key_test_target, verdict(ratio, key_test_target, false)));
}

/* Set beside the bare look-up in the smallest file: its keyed read of the
** account file is one look-up of that kind. */
void count_event_row_of(const figure_reporter& m, FILE* out) {
    const auto count = m.nanoseconds(count_event_row);
    const auto floor = m.nanoseconds(row_name(floor_row, "delayed", record_counts.front()));
    // Shown without a target, since count_event does more than the look-up it stands beside.
    row(out, "count_event", duration(count), duration(floor), times(quotient(count, floor)), "");
}

}  // namespace

/* Time: wall seconds; against: peak memory; ratio: simulated seconds per
** wall second; then the CPU time, which a busy disk does not stretch. */
void simulate_rows(const std::vector<simulate_figures>& runs, FILE* out) {
    for (const simulate_figures& f : runs) {
        const std::string what = fmt::format("simulate, 64-line model, {} days", f.days);
        if (!f.ran) {
            row(out, what, "-", "-", "-", "not run: " + f.why_not);
            continue;
        }
        // Simulated seconds per wall second: 365 days are 31,536,000 seconds, so a run of 40
        // seconds has a pace of 788400x.
        const double pace = f.days * 86400.0 / f.wall_seconds;
        std::string target = fmt::format("cpu {:.2f} s", f.cpu_seconds);
        // Shorter runs show their CPU time alone, because the 60-second limit is meant for a full
        // year. The test is strict.
        if (f.days >= 365)
            target += fmt::format("; < {:.0f} s wall  {}", year_target_s, verdict(f.wall_seconds, year_target_s, true));
        row(out, what, fmt::format("{:.2f} s", f.wall_seconds), fmt::format("{:.1f} MiB", f.peak_mib),
            fmt::format("{:.0f}x", pace), target);
    }
    // Growth needs two different runs that both finished. It takes the first as the shortest and
    // the last as the longest, so the list must be in ascending order of days.
    if (runs.size() < 2 || !runs.front().ran || !runs.back().ran)
        return;
    const auto growth = quotient(runs.back().peak_mib, runs.front().peak_mib);
    row(out, fmt::format("  peak memory {} -> {} days", runs.front().days, runs.back().days), "", "", times(growth),
        fmt::format("<= {}x  {}", memory_growth_target, verdict(growth, memory_growth_target, false)));
}

/* Wall times, each beside its floor from the same run. */
void live_rows(const live_figures& f, FILE* out) {
    const std::string logon = fmt::format("live host, log-on p99, {} lines busy", f.busy_lines);
    const std::string prompt = "  `time` at the prompt (median)";
    if (!f.ran) {
        row(out, logon, "-", "-", "-", "not run: " + f.why_not);
        return;
    }
    // A tail against a median: the log-on's p99 must stay within 1.5 times a typical verification.
    // With a 50 ms verification, a p99 of 70 ms gives 1.40x and is met.
    const auto logon_ratio = quotient(f.logon_p99_ns, f.verify_ns);
    row(out, logon, duration(f.logon_p99_ns), duration(f.verify_ns), times(logon_ratio),
        fmt::format("<= {}x  {}", logon_target, verdict(logon_ratio, logon_target, false)));
    // Tail against tail, with no target. If this ratio is near 1 while the one above is high, the
    // verification alone was just as slow at its worst, which points at the machine and not the
    // host.
    row(out, "  beside the verification's own p99", "", duration(f.verify_p99_ns),
        times(quotient(f.logon_p99_ns, f.verify_p99_ns)), "");
    const auto prompt_ratio = quotient(f.time_round_trip_ns, f.bare_round_trip_ns);
    row(out, prompt, duration(f.time_round_trip_ns), duration(f.bare_round_trip_ns), times(prompt_ratio),
        fmt::format("<= {}x  {}", prompt_target, verdict(prompt_ratio, prompt_target, false)));
    // The p99 is held to the same limit over the same median floor as the row above, so it is the
    // harder of the two to meet.
    const auto prompt_p99_ratio = quotient(f.time_round_trip_p99_ns, f.bare_round_trip_ns);
    row(out, "  `time` at the prompt, p99", duration(f.time_round_trip_p99_ns), duration(f.bare_round_trip_ns),
        times(prompt_p99_ratio), fmt::format("<= {}x  {}", prompt_target, verdict(prompt_p99_ratio, prompt_target, false)));
    // Judged in bytes and printed in KiB, so rounding in the shown figure cannot change the
    // verdict.
    row(out, "  memory per caller on-line", fmt::format("{:.1f} KiB", f.bytes_per_line / 1024), "", "",
        fmt::format("<= {:.0f} KiB  {}", bytes_per_line_target / 1024,
                    verdict(f.bytes_per_line, bytes_per_line_target, false)));
    row(out, "  the host thread's CPU a poll and its clock steps", duration(f.host_cpu_per_poll_ns), "", "", "");
    // The time column holds a count here. Runs made without busy calls leave the row out.
    if (f.busy_calls > 0) row(out, fmt::format("  busy calls told so, every line taken"), fmt::format("{}", f.busy_calls), "", "", "");
}

/* The host thread's work grows with the lines at most linearly. */
void live_growth_row(const std::vector<live_figures>& runs, FILE* out) {
    // Printed after the last live_rows, whose CPU row "the same" refers to. From 256 to 1024
    // lines, 40 us growing to 150 us a poll is 3.75x, within 4.5x.
    if (runs.size() < 2 || !runs.front().ran || !runs.back().ran) return;
    const auto growth = quotient(runs.back().host_cpu_per_poll_ns, runs.front().host_cpu_per_poll_ns);
    row(out, fmt::format("  the same, {} -> {} lines", runs.front().busy_lines, runs.back().busy_lines),
        "", "", times(growth), fmt::format("<= {}x  {}", poll_growth_target, verdict(growth, poll_growth_target, false)));
}

/* Against: the handshake with a bare libssh server plus one verification
** alone, and the bare server's channel; the memory beside the telnet
** callers' at as many lines, from this run. */
void ssh_live_rows(const ssh_live_figures& f, const std::vector<live_figures>& telnet, FILE* out) {
    const std::string logon = fmt::format("live host over SSH, log-on p99, {} lines busy", f.busy_lines);
    if (!f.ran) {
        row(out, logon, "-", "-", "-", "not run: " + f.why_not);
        return;
    }
    // An SSH log-on has to do both steps, so the floor is their sum: 3 ms of handshake and 50 ms
    // of verification make 53 ms, and a p99 of 70 ms gives 1.32x.
    const double floor = f.handshake_ns + f.verify_ns;
    const auto logon_ratio = quotient(f.logon_p99_ns, floor);
    row(out, logon, duration(f.logon_p99_ns), duration(floor), times(logon_ratio),
        fmt::format("<= {}x  {}", logon_target, verdict(logon_ratio, logon_target, false)));
    // The same p99 beside the sum of the two steps' own p99s, shown without a target to tell a
    // slow host from a slow machine.
    row(out, "  beside the handshake's and verification's own p99", "", duration(f.handshake_p99_ns + f.verify_p99_ns),
        times(quotient(f.logon_p99_ns, f.handshake_p99_ns + f.verify_p99_ns)), "");
    // Splits the floor into its parts: the time column is the handshake and the against column the
    // verification, with no ratio between them.
    row(out, "  of the floor: the bare handshake, one verification", duration(f.handshake_ns), duration(f.verify_ns), "",
        "");
    const auto command_ratio = quotient(f.command_ns, f.bare_channel_ns);
    row(out, "  `time` at the SSH prompt (median)", duration(f.command_ns), duration(f.bare_channel_ns),
        times(command_ratio), fmt::format("<= {}x  {}", prompt_target, verdict(command_ratio, prompt_target, false)));
    const auto command_p99_ratio = quotient(f.command_p99_ns, f.bare_channel_ns);
    row(out, "  `time` at the SSH prompt, p99", duration(f.command_p99_ns), duration(f.bare_channel_ns),
        times(command_p99_ratio),
        fmt::format("<= {}x  {}", prompt_target, verdict(command_p99_ratio, prompt_target, false)));
    // The memory can be judged against a telnet run that finished with as many lines, since the
    // cost per caller may differ with the number on-line. Should several match, the last one is
    // used.
    const live_figures* same = nullptr;
    for (const auto& t : telnet)
        if (t.ran && t.busy_lines == f.busy_lines) same = &t;
    const std::string memory = fmt::format("{:.1f} KiB", f.bytes_per_line / 1024);
    if (same) {
        // What SSH adds to each caller: 90 KiB against a telnet caller's 30 KiB is 60 KiB beyond,
        // under the limit of 64 KiB. The test is strict.
        const double beyond = f.bytes_per_line - same->bytes_per_line;
        row(out, "  memory per SSH caller, beyond a telnet caller's", memory,
            fmt::format("{:.1f} KiB", same->bytes_per_line / 1024), fmt::format("+{:.1f} KiB", beyond / 1024),
            fmt::format("< {:.0f} KiB  {}", ssh_bytes_per_line_target / 1024,
                        verdict(beyond, ssh_bytes_per_line_target, true)));
    } else {
        row(out, "  memory per SSH caller", memory, "-", "-", "not judged: no telnet run of as many lines");
    }
    row(out, "  the host's threads per SSH caller on-line", fmt::format("{:.2f}", f.threads_per_line), "", "", "");
    // A count that must be exactly zero, so it is compared directly and not through verdict, which
    // takes an upper limit.
    row(out, "  threads left by the timed log-ons, each gone", fmt::format("{}", f.threads_left), "", "",
        fmt::format("0  {}", f.threads_left == 0 ? "met" : "MISSED"));
    row(out, "  memory the host kept a timed log-on, each gone", fmt::format("{:.1f} KiB", f.bytes_kept_per_logon / 1024),
        "", "", "");
}

/* Every ratio is of two runs made one after the other in this bench run. */
void speed_rows(const simulate_speed& s, FILE* out) {
    const simulate_figures* runs[] = {&s.memory, &s.disk, &s.durable_memory, &s.durable_disk, &s.sweep};
    // The rows share these runs, above all the memory one, so a single run that failed replaces
    // the whole block with one line giving its reason.
    for (const simulate_figures* f : runs)
        if (!f->ran) {
            row(out, "simulate: the speed rows", "-", "-", "-", "not run: " + f->why_not);
            return;
        }
    const auto judged = [](double r, double limit) {
        return fmt::format("<= {:.2f}x  {}", limit, verdict(r, limit, false));
    };
    const auto wall = [](const simulate_figures& f) { return fmt::format("{:.2f} s", f.wall_seconds); };
    // A share and not a growth, though printed with an x: 0.4 s of system time in 5 s of CPU time
    // is 0.08x, within 0.10x. The CPU time stands in the against column.
    row(out, fmt::format("simulate {} days, memory fs: system / CPU time", s.memory.days),
        fmt::format("{:.2f} s", s.memory.system_seconds), fmt::format("{:.2f} s", s.memory.cpu_seconds),
        times(s.memory.system_seconds / s.memory.cpu_seconds),
        judged(s.memory.system_seconds / s.memory.cpu_seconds, system_share_target));
    // Wall time well above CPU time means the run waited on something. Other work on the machine
    // has the same effect, so the load before the runs is printed beside the verdict.
    row(out, "  wall / CPU time", wall(s.memory), fmt::format("{:.2f} s", s.memory.cpu_seconds),
        times(s.memory.wall_seconds / s.memory.cpu_seconds),
        judged(s.memory.wall_seconds / s.memory.cpu_seconds, wall_over_cpu_target) +
            fmt::format(" (load {:.1f} before the runs)", s.load_before_runs));
    row(out, "  --data on a disk / memory fs, wall", wall(s.disk), wall(s.memory),
        times(s.disk.wall_seconds / s.memory.wall_seconds),
        judged(s.disk.wall_seconds / s.memory.wall_seconds, disk_over_memory_target));
    // Here the plain run is the divisor, so a ratio above 1 is how many times longer --durable
    // takes. Neither this row nor the disk one below has a target.
    row(out, "  speed-up: --durable / own files, memory fs", wall(s.durable_memory), wall(s.memory),
        times(s.durable_memory.wall_seconds / s.memory.wall_seconds), "");
    row(out, "  speed-up: --durable / own files, disk", wall(s.durable_disk), wall(s.disk),
        times(s.durable_disk.wall_seconds / s.disk.wall_seconds), "");
    // The sweep should take little longer than one value if each value has a core to itself. The
    // cores and the load are printed because with fewer free cores than values a miss says little
    // about the simulator.
    row(out, fmt::format("  sweep of {} values / one value, wall", s.sweep_values), wall(s.sweep), wall(s.memory),
        times(s.sweep.wall_seconds / s.memory.wall_seconds),
        judged(s.sweep.wall_seconds / s.memory.wall_seconds, sweep_over_one_target) +
            fmt::format(" ({} cores, load {:.1f} before it)", s.cores, s.load_before_sweep));
}

void fit_row(const fit_speed& s, FILE* out) {
    const std::string what = fmt::format("model fit of {} days / simulate --record of them", s.record.days);
    if (!s.fit.ran) {
        row(out, what, "-", "-", "-", "not run: " + s.fit.why_not);
        return;
    }
    // Below 1 the fit is quicker than making the history. A fit of 30 s beside a recording of 20 s
    // is 1.50x, within 2.00x.
    const double r = s.fit.wall_seconds / s.record.wall_seconds;
    row(out, what, fmt::format("{:.2f} s", s.fit.wall_seconds), fmt::format("{:.2f} s", s.record.wall_seconds), times(r),
        fmt::format("<= {:.2f}x  {}", fit_over_record_target, verdict(r, fit_over_record_target, false)));
}

// Null pointers stand for parts that were not run, and their rows are left out. The result tells
// whether the benchmarks ran without failure; missed targets do not enter into it.
bool print_table(const figure_reporter& m, const std::vector<simulate_figures>& simulated, const simulate_speed* speed,
                 const fit_speed* fit, const std::vector<live_figures>& live, const ssh_live_figures* ssh,
                 FILE* out) {
    fmt::print(out,
               "\nLeast CPU time of {} repetitions. Against: the bare SQLite prepared-statement look-up of the\n"
               "same key in the same quellans.dat (the storage floor); for count_event, in the 10^3 file.\n"
               "Poll users hold only the last category key (eleven key tests each) unless said otherwise;\n"
               "a poll row is set beside the cost per line of the poll of {} lines.\n"
               "Key test: against a plain std::unordered_set<std::string> look-up of the same key text.\n"
               "Simulate rows: wall time, peak resident memory, simulated seconds per wall second, CPU time;\n"
               "then two times of runs made in this bench run and their ratio.\n"
               "Live host rows: wall time; against: one Argon2id verification alone (median, taken in turn with\n"
               "the log-ons), a bare loopback round trip of the same bytes (median); over SSH, a bare libssh server's\n"
               "handshake and channel instead of the bare socket.\n\n",
               repetitions, busy_channel_counts.front());
    // The headings go through row as well, so they share the column widths of the figures.
    row(out, "", "time", "against", "ratio", "target");
    delay_rows(m, out);
    poll_rows(m, out);
    key_test_rows(m, out);
    count_event_row_of(m, out);
    simulate_rows(simulated, out);
    if (speed) speed_rows(*speed, out);
    if (fit) fit_row(*fit, out);
    for (const auto& f : live) live_rows(f, out);
    // Must follow the loop above, as its label refers back to the rows just printed.
    live_growth_row(live, out);
    // Gets the telnet runs too, to find the one with as many lines for its memory row.
    if (ssh) ssh_live_rows(*ssh, live, out);
    // Failures come last, below the figures, where they are not lost among the rows; main turns
    // them into the exit code.
    for (const std::string& f : m.failures())
        fmt::print(out, "FAILED {}\n", f);
    return m.failures().empty();
}

}  // namespace qbench
