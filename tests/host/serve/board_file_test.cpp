/* The live host's board file: what it holds, and one line for each fault. */
#include <gtest/gtest.h>

#include "serve/board_file.h"
#include "tests/module/support/scratch_dir.h"

namespace wgs {
namespace {

const std::string valid_board = R"(channels = ["0-3", 9]
daily_at = "23:55:00"
clock = "2024-06-14 19:00:00"
rate = 60

[[listen]]
address = "127.0.0.1:0"
channels = ["0-3"]

[[listen]]
address = "[::1]:2324"
channels = [9]

[options]
18 = 3
2 = "EXEMPT"
20 = false

[limits]
logon_seconds = 30
most_logging_on = 4
)";

class BoardFile : public ::testing::Test {
protected:
    board_config read(const std::string& text) {
        qtest::write_file(dir.path() / "b.toml", text);
        return read_board_file(dir.path() / "b.toml");
    }
    std::string fault(const std::string& text) {
        try {
            read(text);
        } catch (const bad_input& e) {
            std::string what = e.what();
            return what.substr(what.find("b.toml"));
        }
        return "no fault";
    }
    std::string with_line(const std::string& from, const std::string& to) {
        std::string text = valid_board;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    }
    qtest::scratch_dir dir;
};

TEST_F(BoardFile, ReadsEveryPartOfAValidBoard) {
    const board_config b = read(valid_board);
    EXPECT_EQ(b.channels, (std::vector<uint16_t>{0, 1, 2, 3, 9}));
    EXPECT_EQ(b.daily_at, 23 * 3600 + 55 * 60);
    EXPECT_EQ(b.clock, from_civil({2024, 6, 14, 19, 0, 0}));
    EXPECT_EQ(b.rate, 60);
    ASSERT_EQ(b.listens.size(), 2u);
    EXPECT_EQ(b.listens[0].host, "127.0.0.1");
    EXPECT_EQ(b.listens[0].port, 0);
    EXPECT_EQ(b.listens[0].channels, (std::vector<uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(b.listens[1].host, "::1");
    EXPECT_EQ(b.listens[1].port, 2324);
    const std::string file = (dir.path() / "b.toml").string();
    const std::vector<option_override> overrides{
        {2, "'EXEMPT'", file + ":16"}, {18, "3", file + ":15"}, {20, "false", file + ":17"}};
    auto sorted = b.option_overrides;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, overrides);
    EXPECT_EQ(b.modules, (std::vector<std::string>{"QUELLANS"}));
    EXPECT_EQ(b.limits.logon_seconds, 30);
    EXPECT_EQ(b.limits.most_logging_on, 4);
    EXPECT_EQ(b.limits.failures, security_limits{}.failures);
}

TEST_F(BoardFile, LeavesOutTheOptionalPartsAsTheHostsDefaults) {
    const board_config b = read("channels = [1]\n[[listen]]\naddress = \"127.0.0.1:2323\"\nchannels = [1]\n");
    EXPECT_FALSE(b.clock);
    EXPECT_FALSE(b.daily_at);
    EXPECT_EQ(b.rate, 1);
    EXPECT_TRUE(b.option_overrides.empty());
    EXPECT_EQ(b.limits.logon_seconds, 120);
    EXPECT_EQ(b.limits.failures, 3);
    EXPECT_EQ(b.limits.most_logging_on_per_address, 4);
    EXPECT_EQ(b.limits.penalty_failures, 10);
    EXPECT_EQ(b.limits.penalty_window, 600);
    EXPECT_EQ(b.limits.penalty_seconds, 900);
    EXPECT_EQ(b.limits.exempt_addresses, loopback_ranges());
}

TEST_F(BoardFile, TakesThePenaltiesAndTheExemptNetworks) {
    auto b = read(valid_board + "penalty_failures = 5\npenalty_window = 60\npenalty_seconds = 3600\n"
                                "most_logging_on_per_address = 2\nexempt_addresses = [\"192.0.2.0/24\", \"2001:db8::1\"]\n");
    EXPECT_EQ(b.limits.penalty_failures, 5);
    EXPECT_EQ(b.limits.penalty_window, 60);
    EXPECT_EQ(b.limits.penalty_seconds, 3600);
    EXPECT_EQ(b.limits.most_logging_on_per_address, 2);
    EXPECT_EQ(b.limits.exempt_addresses,
              (std::vector<address_range>{*address_range::of("192.0.2.0/24"), *address_range::of("2001:db8::1")}));
    b = read(valid_board + "exempt_addresses = []\n");
    EXPECT_TRUE(b.limits.exempt_addresses.empty());
}

TEST_F(BoardFile, TheStatusPageTableAndItsTokenFileBesideTheBoard) {
    EXPECT_FALSE(read(valid_board).http);
    auto b = read(valid_board + "[http]\naddress = \"127.0.0.1:0\"\n");
    ASSERT_TRUE(b.http);
    EXPECT_EQ(b.http->host, "127.0.0.1");
    EXPECT_EQ(b.http->port, 0);
    EXPECT_FALSE(b.http->token_file);
    b = read(valid_board + "[http]\naddress = \"[::]:8080\"\ntoken_file = \"page.token\"\n");
    EXPECT_EQ(b.http->host, "::");
    EXPECT_EQ(b.http->port, 8080);
    EXPECT_EQ(b.http->token_file, std::filesystem::absolute(dir.path() / "page.token"));
}

TEST_F(BoardFile, SshLinesAndTelnetOffLoopbackOnlyWhenTheSysopSaysCleartext) {
    EXPECT_EQ(read(valid_board).listens[0].protocol, line_protocol::telnet);
    EXPECT_TRUE(read(valid_board).host_keys.empty());
    auto b = read("host_keys = [\"keys/ed\"]\n" +
                  with_line("address = \"[::1]:2324\"", "address = \"[::]:22\"\nprotocol = \"ssh\""));
    EXPECT_EQ(b.listens[1].protocol, line_protocol::ssh);
    EXPECT_EQ(b.listens[1].host, "::");
    EXPECT_EQ(b.host_keys, std::vector{std::filesystem::absolute(dir.path() / "keys/ed")});
    b = read(with_line("address = \"[::1]:2324\"", "address = \"0.0.0.0:23\"\ncleartext = true"));
    EXPECT_EQ(b.listens[1].protocol, line_protocol::telnet);
    EXPECT_EQ(b.listens[1].host, "0.0.0.0");
}

TEST_F(BoardFile, NamesTheLineAndWhatWasExpectedForEachFault) {
    const struct {
        std::string text, message;
    } cases[] = {
        {with_line("channels = [\"0-3\", 9]", "channels = [\"3-0\"]"),
         "b.toml:1: channels: expected a channel number 0..65535 or a range A-B with A <= B, found a text \"3-0\""},
        {with_line("channels = [\"0-3\", 9]", "channels = [65536]"),
         "b.toml:1: channels: expected a whole number from 0 to 65535, found 65536"},
        {with_line("channels = [\"0-3\", 9]", "channels = [1, 1]"), "b.toml:1: channels: channel 1 is given twice"},
        {with_line("rate = 60", "rate = 3601"), "b.toml:4: rate: expected a whole number from 1 to 3600, found 3601"},
        {with_line("rate = 60", "rate = 1.5"), "b.toml:4: rate: expected a whole number from 1 to 3600, found 1.5"},
        {with_line("clock = \"2024-06-14 19:00:00\"", "clock = \"2024-02-30 19:00:00\""),
         "b.toml:3: clock: expected a date and time \"YYYY-MM-DD HH:MM:SS\" in 1980..2107, found a text \"2024-02-30 19:00:00\""},
        {with_line("daily_at = \"23:55:00\"", "daily_at = \"24:00:00\""),
         "b.toml:2: daily_at: expected a time of day HH:MM:SS, found a text \"24:00:00\""},
        {with_line("address = \"127.0.0.1:0\"", "address = \"localhost:23\""),
         "b.toml:7: address: expected host:port with an IP address, such as \"127.0.0.1:2323\" or \"[::1]:0\", found a text \"localhost:23\""},
        {with_line("address = \"127.0.0.1:0\"", "address = \"::1:23\""),
         "b.toml:7: address: expected host:port with an IP address, such as \"127.0.0.1:2323\" or \"[::1]:0\", found a text \"::1:23\""},
        {with_line("address = \"127.0.0.1:0\"", "address = \"127.0.0.1:65536\""),
         "b.toml:7: address: expected host:port with an IP address, such as \"127.0.0.1:2323\" or \"[::1]:0\", found a text \"127.0.0.1:65536\""},
        {with_line("channels = [9]", "channels = [10]"), "b.toml:10: listen: channel 10 is not one of the board's channels"},
        {with_line("channels = [9]", "channels = [3]"), "b.toml:10: listen: channel 3 is answered by two groups"},
        {with_line("18 = 3", "18 = [3]"), "b.toml:15: options.18: expected a text, a whole number or true/false, found a list"},
        {with_line("logon_seconds = 30", "logon_seconds = 0"),
         "b.toml:20: logon_seconds: expected a whole number from 5 to 3600, found 0"},
        {with_line("logon_seconds = 30", "login_seconds = 30"),
         "b.toml:20: limits: unknown key \"login_seconds\"; expected one of logon_seconds, failures, idle_seconds, "
         "most_logging_on, line_bytes, output_bytes, flood_bytes, most_logging_on_per_address, penalty_failures, "
         "penalty_window, penalty_seconds, exempt_addresses"},
        {valid_board + "penalty_failures = 0\n", "b.toml:22: penalty_failures: expected a whole number from 1 to 100, found 0"},
        {valid_board + "penalty_window = 86401\n",
         "b.toml:22: penalty_window: expected a whole number from 10 to 86400, found 86401"},
        {valid_board + "penalty_seconds = 9\n",
         "b.toml:22: penalty_seconds: expected a whole number from 10 to 604800, found 9"},
        {valid_board + "most_logging_on_per_address = 0\n",
         "b.toml:22: most_logging_on_per_address: expected a whole number from 1 to 1024, found 0"},
        {valid_board + "exempt_addresses = \"127.0.0.1\"\n",
         "b.toml:22: exempt_addresses: expected a list of IP addresses or networks such as [\"127.0.0.0/8\", \"::1\"], "
         "found a text \"127.0.0.1\""},
        {valid_board + "exempt_addresses = [\"::1\", \"localhost\"]\n",
         "b.toml:22: exempt_addresses: expected an IP address or a network such as \"192.0.2.0/24\", found a text "
         "\"localhost\""},
        {valid_board + "exempt_addresses = [\"10.0.0.0/33\"]\n",
         "b.toml:22: exempt_addresses: expected an IP address or a network such as \"192.0.2.0/24\", found a text "
         "\"10.0.0.0/33\""},
        {with_line("rate = 60", "ports = 60"), "b.toml:4: board: unknown key \"ports\"; expected one of channels, daily_at, "
                                               "clock, rate, listen, http, options, option_file, modules, limits, host_keys"},
        {"channels = [1]\n", "b.toml:1: board: expected a key \"listen\", found none"},
        {"channels = [1]\nlisten = []\n", "b.toml:2: listen: expected one or more [[listen]] tables, found a list"},
        {"channels = [1\n", "b.toml:1: not valid TOML"},
        {valid_board + "[http]\naddress = \"0.0.0.0:8080\"\n",
         "b.toml:23: http: 0.0.0.0:8080 is not a loopback address, so the page needs a token_file, and none is given"},
        {valid_board + "[http]\naddress = \"[::]:8080\"\n", "b.toml:23: http: [::]:8080 is not a loopback address"},
        {valid_board + "[http]\naddress = \"localhost:8080\"\n",
         "b.toml:23: address: expected host:port with an IP address, such as \"127.0.0.1:8080\" or \"[::1]:0\", found "
         "a text \"localhost:8080\""},
        {valid_board + "[http]\naddress = 8080\n", "b.toml:23: address: expected a text in quotes, found 8080"},
        {valid_board + "[http]\ntoken_file = \"t\"\n", "b.toml:22: http: expected a key \"address\", found none"},
        {valid_board + "[http]\naddress = \"127.0.0.1:0\"\ntoken_file = \"\"\n",
         "b.toml:24: token_file: expected a file name, found a text \"\""},
        {valid_board + "[http]\naddress = \"127.0.0.1:0\"\nport = 1\n",
         "b.toml:24: http: unknown key \"port\"; expected one of address, token_file"},
        {"http = 1\n" + valid_board, "b.toml:1: http: expected an [http] table, found 1"},
        {with_line("channels = [9]", "channels = [9]\nprotocol = \"rlogin\""),
         "b.toml:13: protocol: expected \"telnet\" or \"ssh\", found a text \"rlogin\""},
        {with_line("channels = [9]", "channels = [9]\ncleartext = \"yes\""),
         "b.toml:13: cleartext: expected true or false, found a text \"yes\""},
        {with_line("address = \"[::1]:2324\"", "address = \"0.0.0.0:23\""),
         "b.toml:11: listen: 0.0.0.0:23 is not a loopback address, and telnet sends passwords in the clear; use "
         "protocol = \"ssh\", or say cleartext = true in this [[listen]] table"},
        {with_line("address = \"[::1]:2324\"", "address = \"[::]:23\"\nprotocol = \"telnet\"\ncleartext = false"),
         "b.toml:11: listen: [::]:23 is not a loopback address, and telnet sends passwords in the clear"},
        {"host_keys = []\n" + valid_board, "b.toml:1: host_keys: expected a list of host key files"},
        {"host_keys = [\"\"]\n" + valid_board, "b.toml:1: host_keys: expected a file name, found a text \"\""},
    };
    for (const auto& c : cases) {
        const std::string got = fault(c.text);
        EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.text;
    }
}

TEST(HostAndPort, TakesAddressesOfBothFamiliesOnly) {
    const struct {
        const char* text;
        std::optional<std::pair<std::string, uint16_t>> parsed;
    } cases[] = {
        {"127.0.0.1:2323", std::pair<std::string, uint16_t>{"127.0.0.1", 2323}},
        {"0.0.0.0:0", std::pair<std::string, uint16_t>{"0.0.0.0", 0}},
        {"[::1]:23", std::pair<std::string, uint16_t>{"::1", 23}},
        {"[::1]23", std::nullopt},
        {"127.0.0.1", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {"127.0.0.1:-1", std::nullopt},
        {"example.org:23", std::nullopt},
        {":23", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(host_and_port_of(c.text), c.parsed) << c.text;
}

}  // namespace
}  // namespace wgs
