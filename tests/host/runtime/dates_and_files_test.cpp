/* The clock as packed dates and texts, file names and text streams. */
#include "tests/host/runtime/runtime_fixture.h"

#include <unistd.h>

namespace rtest {
namespace {

// Checks how the virtual clock reaches modules as packed 16-bit dates and times and as text, and
// how file names and text streams are handled. A packed date is years since 1980 << 9 | month << 5
// | day, and a packed time is hour << 11 | minute << 5 | second / 2. The stream tests write into
// the data directory and read the file back, and the last test lists the service calls noted while
// tracing is on.
class dates_and_files : public runtime_test {};

// Seconds are stored halved: 59 becomes 29 and is shown as 58, and 20:00:01 is shown as 20:00:00.
TEST_F(dates_and_files, today_and_now_pack_the_clock_dropping_an_odd_second) {
    const struct {
        wgs::clock_seconds t;
        uint16_t date, time;
        const char *date_shown, *time_shown;
    } cases[] = {
        {at(1997, 6, 14, 20, 0, 1), 17 << 9 | 6 << 5 | 14, 20 << 11 | 0, "06/14/97", "20:00:00"},
        {at(1980, 1, 1, 0, 0, 0), 0 << 9 | 1 << 5 | 1, 0, "01/01/80", "00:00:00"},
        {at(2107, 12, 31, 23, 59, 59), 127 << 9 | 12 << 5 | 31, 23 << 11 | 59 << 5 | 29, "12/31/07", "23:59:58"},
        {at(2000, 2, 29, 12, 34, 56), 20 << 9 | 2 << 5 | 29, 12 << 11 | 34 << 5 | 28, "02/29/00", "12:34:56"},
    };
    for (const auto& c : cases) {
        setup.start = c.t;
        // The clock can't be moved back and the cases aren't in order of date, so each one starts
        // the host afresh.
        start();
        EXPECT_EQ(today(), c.date) << c.date_shown;
        EXPECT_EQ(now(), c.time) << c.time_shown;
        EXPECT_STREQ(date_text(today()), c.date_shown);
        EXPECT_STREQ(time_text(now()), c.time_shown);
    }
}

TEST_F(dates_and_files, civil_time_round_trips) {
    // The conversion reaches further back than the host's clock may be set, to the start of 1970,
    // from which the seconds are counted.
    for (const wgs::civil_time c : {wgs::civil_time{1970, 1, 1, 0, 0, 0}, wgs::civil_time{1996, 2, 29, 23, 59, 59},
                                    wgs::civil_time{2107, 12, 31, 0, 0, 1}}) {
        const wgs::civil_time back = wgs::to_civil(wgs::from_civil(c));
        EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second),
                  std::tie(c.year, c.month, c.day, c.hour, c.minute, c.second));
    }
    EXPECT_EQ(wgs::from_civil({1970, 1, 2, 0, 0, 0}), 86400);
}

TEST_F(dates_and_files, texts_of_values_no_clock_gives_stay_in_nine_characters) {
    EXPECT_STREQ(date_text(0), "00/00/80");
    // All bits set give year 127, month 15 and day 31; 1980 + 127 is 2107, shown as 07. In the
    // time, 31 half seconds show as 62. Each field stays at two digits, so the text is eight
    // characters and its terminator.
    EXPECT_STREQ(date_text(0xFFFF), "15/31/07");
    EXPECT_STREQ(time_text(0xFFFF), "31:63:62");
}

TEST_F(dates_and_files, full_file_name_joins_the_working_directory_and_cuts_to_fit) {
    start();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    char buffer[64];
    // A buffer of 64 holds 63 characters and the terminator, so the expected path is cut at the
    // same place; how long it is depends on where the test is run.
    EXPECT_EQ(std::string(full_file_name(1, "report.txt", buffer, sizeof buffer)),
              (std::string(cwd) + "/report.txt").substr(0, 63));
    EXPECT_STREQ(full_file_name(1, "/var/log/x", buffer, sizeof buffer), "/var/log/x");
    // Five bytes leave room for four characters.
    EXPECT_STREQ(full_file_name(1, "/var/log/x", buffer, 5), "/var");
}

TEST_F(dates_and_files, streams_append_in_the_data_directory_through_the_checked_renderer) {
    start();
    write_file(data_dir / "report.txt", "old\n");
    text_stream* s = open_stream("report.txt", "at");
    ASSERT_NE(s, nullptr);
    print_to_stream(s, "%-5s|%3d|\n", "ab", 7);
    // The number doesn't fit %s, so the format is written out unrendered and an audit entry is
    // made, instead of 7 being used as a pointer.
    print_to_stream(s, "%s\n", 7);
    close_stream(s);
    EXPECT_EQ(read_file(data_dir / "report.txt"), "old\nab   |  7|\n%s\n");
    ASSERT_EQ(events_of(wgs::event_type::audit).size(), 1u);
    EXPECT_EQ(events_of(wgs::event_type::audit)[0].title, "wgserver message error");
    EXPECT_EQ(open_stream("no/such/dir/x.txt", "at"), nullptr);
    // The mode must be one that is known; an unknown word gives null, just as a missing directory
    // does.
    EXPECT_EQ(open_stream("report.txt", "append"), nullptr);
}

TEST_F(dates_and_files, tracing_names_each_service_called_with_option_numbers) {
    write_options("[options]\n2 = \"EXEMPT\"\n15 = 1\n");
    start();
    wgs::host_trace(true);
    open_config("quellans.mcv");
    option_text(2);
    option_number(15, 0, 255);
    today();
    wgs::host_trace(false);
    // Called after tracing was switched off, so it must be missing from the list.
    now();
    EXPECT_EQ(wgs::host_traced_calls(),
              (std::vector<std::string>{"open_config", "option_text 2", "option_number 15", "today"}));
}

}  // namespace
}  // namespace rtest
