/*
 * Checks how a model's TOML text becomes a traffic model: the values read from a valid text, the
 * weekend rates, and the message for each kind of fault. Most tests start from one small valid
 * model and change a single piece of it, so that a refusal can only come from that change. Faults
 * are expected as wgs::bad_input.
 */
#include <string>

#include <gtest/gtest.h>

#include "simulate/traffic_model.h"

namespace {

/* The model reader on a text; parse errors are the file reader's, and
** tested through the program. */
sim::traffic_model parse_traffic_model(const std::string& text, const std::string& label, const char* folder) {
    return sim::traffic_model_of(toml::parse(text, label), label, folder);
}

/* A valid model; each bad case changes one line of it. */
const std::string valid_model = R"(days = 2
channels = ["1-4", 9]
[[group]]
name = "member"
keys = ["MEMBER"]
accounts = 10
calls_per_hour = 3
call_length = { distribution = "exponential", mean = 20 }
)";

// Replaces only the first place where the piece occurs. If it is missing, replace throws
// out_of_range, so no test goes on with an unchanged model.
std::string with_line(const std::string& from, const std::string& to) {
    std::string text = valid_model;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(TrafficModel, ReadsTheValidModel) {
    const sim::traffic_model m = parse_traffic_model(valid_model, "m.toml", "/models");
    EXPECT_EQ(m.days, 2);
    EXPECT_EQ(m.channels, (std::vector<uint16_t>{1, 2, 3, 4, 9}));
    ASSERT_EQ(m.groups.size(), 1u);
    // Rates are held by quarter hour, four to the hour: 17 * 4 + 3 is the quarter from 17:45. A
    // single number in the text holds there as at any other time.
    EXPECT_EQ(m.groups[0].calls_per_hour[17 * 4 + 3], 3.0);
    EXPECT_EQ(m.groups[0].call_length.kind, sim::duration_law::exponential);
    EXPECT_EQ(m.groups[0].call_length.mean, 1200.0);   /* minutes to seconds */
    // Accounts are counted from 0, but the names start at 1.
    EXPECT_EQ(sim::user_id_of(m.groups[0], 0), "member-1");
    EXPECT_FALSE(m.groups[0].weekend_calls_per_hour);
}

/* A weekend's rates take the forms the week's do, and only Saturdays and
** Sundays (by the board's date) take them. */
TEST(TrafficModel, ReadsWeekendRatesApartFromTheWeeks) {
    std::string hours = "0";
    // Builds the list of 24 hourly rates, with 9 at hour 20 and 0 elsewhere.
    for (int h = 1; h < 24; h++) hours += h == 20 ? ", 9" : ", 0";
    const auto m = parse_traffic_model(
        with_line("calls_per_hour = 3", "calls_per_hour = 3\nweekend_calls_per_hour = [" + hours + "]"), "m.toml", "/models");
    const sim::user_group& g = m.groups.at(0);
    ASSERT_TRUE(g.weekend_calls_per_hour);
    // An hour's rate holds to its last quarter, index 83 for 20:45, and ends with the hour: index
    // 84 is 21:00 and has 0 again.
    EXPECT_EQ((*g.weekend_calls_per_hour)[20 * 4 + 3], 9.0);
    EXPECT_EQ((*g.weekend_calls_per_hour)[21 * 4], 0.0);
    struct day_case {
        int day;
        bool weekend;
    };
    // The 6th of June 1997 was a Friday, so the days run from Friday to Monday and cross both
    // edges of the weekend.
    for (const day_case c : {day_case{6, false}, day_case{7, true}, day_case{8, true}, day_case{9, false}}) {
        const wgs::clock_seconds evening = wgs::from_civil({1997, 6, c.day, 20, 30, 0});
        EXPECT_EQ(sim::weekend_day(evening), c.weekend) << c.day;
        // Index 82 is the quarter from 20:30, the time asked for. The weekend list gives 9 there,
        // the week's single rate 3.
        EXPECT_EQ(sim::rates_on(g, evening)[20 * 4 + 2], c.weekend ? 9.0 : 3.0) << c.day;
    }
}

struct bad_case {
    std::string from, to, message;
};

TEST(TrafficModel, EachFaultIsOneLineNamingFileLineAndWhatWasFound) {
    const bad_case cases[] = {
        {"days = 2", "days = 0", "m.toml:1: days: expected a whole number from 1 to 3660, found 0"},
        {"days = 2", "days = \"2\"", "m.toml:1: days: expected a whole number from 1 to 3660, found a text \"2\""},
        {"days = 2", "dayz = 2", "m.toml:1: model: unknown key \"dayz\""},
        {"[\"1-4\", 9]", "[\"4-1\"]", "m.toml:2: channels: expected a channel number 0..65535 or a range A-B"},
        {"[\"1-4\", 9]", "[\"1-4\", 3]", "m.toml:2: channels: channel 3 is given twice"},
        {"[\"1-4\", 9]", "[]", "m.toml:2: channels: expected a list of channel numbers"},
        {"\"member\"", "\"mem ber\"", "m.toml:4: name: expected 1 to 20 letters and digits"},
        {"[\"MEMBER\"]", "[\"MEM,BER\"]", "m.toml:5: keys: expected a key name of printable characters"},
        {"accounts = 10", "accounts = 0", "m.toml:6: accounts: expected a whole number from 1 to 100000, found 0"},
        {"calls_per_hour = 3", "calls_per_hour = [1, 2]", "m.toml:7: calls_per_hour: expected one number, a list of 24"},
        {"calls_per_hour = 3", "calls_per_hour = -1", "m.toml:7: calls_per_hour: expected a number from 0 to 100000"},
        {"calls_per_hour = 3", "calls_per_hour = nan", "m.toml:7: calls_per_hour: expected a number"},
        {"calls_per_hour = 3", "calls_per_hour = 3\nweekend_calls_per_hour = [1, 2]",
         "m.toml:8: weekend_calls_per_hour: expected one number, a list of 24"},
        {"calls_per_hour = 3", "calls_per_hour = 3\nweekend_calls_per_hour = \"2\"",
         "m.toml:8: weekend_calls_per_hour: expected a number from 0 to 100000"},
        {"\"exponential\"", "\"uniform\"", "distribution: expected \"fixed\", \"exponential\" or \"lognormal\""},
        {"\"exponential\", mean = 20", "\"lognormal\", mean = 20", "a lognormal distribution needs \"sd\""},
        {"mean = 20", "mean = 0", "mean: expected a number from 0.01 to 1440, found 0"},
        {"call_length = { distribution = \"exponential\", mean = 20 }\n", "",
         "group: expected a key \"call_length\", found none"},
    };
    for (const bad_case& c : cases) {
        try {
            parse_traffic_model(with_line(c.from, c.to), "m.toml", "/models");
            // Reached only if the reader accepted the text. The failure is recorded and the
            // remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.to;
        } catch (const wgs::bad_input& e) {
            const std::string what = e.what();
            // The expected text may be just a part of the message, so some cases leave out the
            // file and line or the end.
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        }
    }
}

// Zero and 65535 are the ends of what a uint16_t channel can hold. Single numbers and ranges may
// be mixed in one list.
TEST(TrafficModel, ChannelsAreNumberedFromZero) {
    const auto m = parse_traffic_model(with_line("[\"1-4\", 9]", "[0, \"1-2\", 65535]"), "m.toml", "/models");
    EXPECT_EQ(m.channels, (std::vector<uint16_t>{0, 1, 2, 65535}));
}

TEST(TrafficModel, TwoGroupsOfOneNameAreRefusedWhateverTheirCase) {
    // Only the part from [[group]] on is repeated, as TOML does not allow days and channels to be
    // set twice.
    const std::string text = valid_model + valid_model.substr(valid_model.find("[[group]]"));
    std::string twice = text;
    // The last match is the second group's name, and 8 is its length with the quotes. The names
    // then differ in case only.
    twice.replace(twice.rfind("\"member\""), 8, "\"MEMBER\"");
    EXPECT_THROW(parse_traffic_model(twice, "m.toml", "/models"), wgs::bad_input);
}

}  // namespace
