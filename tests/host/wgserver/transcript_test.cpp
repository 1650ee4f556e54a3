/*
 * Pins down how an event is written as a JSON line and as a line for people, how clock values
 * become date and time text, and how control characters are made visible. A table function builds
 * sample events, mostly by copying an earlier one and changing a few fields, and one test runs
 * both writers over each row. The samples share a single fixed time, so the same date and time
 * open each expected line. Checks in the loops are non-fatal, so one bad row does not hide the
 * others.
 */
#include <gtest/gtest.h>

#include "common/civil_clock.h"
#include "common/transcript.h"
#include "common/visible_text.h"

namespace wgs {
namespace {

// Each expected line below spells this moment as 01/15/24 and 18:00:07; changing it means changing
// them all. The single-digit second shows that zeros are padded.
const clock_seconds evening = *clock_of({2024, 1, 15, 18, 0, 7});

// The braces value-initialize the event, so a field that a sample does not set holds its default
// and not leftover memory.
event make(event_type type) {
    event e{};
    e.type = type;
    e.at = evening;
    return e;
}

// The name in what is printed when a row fails. The pointers refer to string literals, so they
// stay valid after the table function returns.
struct line_case {
    const char* what;
    event e;
    const char* json;
    const char* human;
};

// Order matters here: a copy takes the fields its source has at that moment, so a source must be
// filled in before it is copied.
std::vector<line_case> line_cases() {
    auto load = make(event_type::load);
    load.module = "FIXTURE";
    load.name = "Fixture Module";
    auto logon = make(event_type::logon);
    logon.channel = 3;
    logon.user = "ALICE";
    // Six samples start as copies of logon and inherit channel 3 and ALICE unless they override
    // them. A change to logon therefore shows up in their expected lines too.
    auto refused = logon;
    refused.type = event_type::refused;
    refused.by = "vector";
    auto output = logon;
    output.type = event_type::output;
    output.text = "\aLeave in 60 s.\nBye\n";
    // One message with an argument and one without: JSON keeps an empty args array for 36, and the
    // line for people shows [35 "60"] but a bare [36].
    output.messages = {{35, {"60"}}, {36, {}}};
    auto hangup = logon;
    hangup.type = event_type::hangup;
    // Five digits fill the channel column, which is right-aligned: 65535 ends where the 3 of the
    // other rows does.
    hangup.channel = 65535;
    // Longer than the user column, where ALICE is padded to 14 characters before the next field.
    // The name must come out whole, not cut to fit.
    hangup.user = "A-VERY-LONG-USER-ID-OF-29-CHS";
    auto logoff = logon;
    logoff.type = event_type::logoff;
    auto audit = make(event_type::audit);
    audit.title = "BUMP";
    audit.detail = "ALICE off channel 3";
    auto not_utf8 = audit;
    // Neither byte is valid UTF-8 on its own. JSON must replace each with U+FFFD (EF BF BD) to
    // stay valid, which loses the value; the line for people keeps it as <xE9> and <xFF>.
    not_utf8.title = "T\xE9";
    not_utf8.detail = "\xFF";
    auto listen = make(event_type::listen);
    listen.address = "127.0.0.1:2323";
    // Runs of neighbours are folded for people and single channels stand alone: 0,1,2,3 becomes
    // 0-3, then 7, then 9-10. JSON lists every number.
    listen.channels = {0, 1, 2, 3, 7, 9, 10};
    listen.protocol = "telnet";
    auto ssh_listen = listen;
    ssh_listen.address = "[::1]:2222";
    // The line for people ends in "ssh" here but names no protocol for the telnet sample; JSON
    // gives it in both.
    ssh_listen.protocol = "ssh";
    auto connect = make(event_type::connect);
    connect.channel = 0;
    connect.address = "127.0.0.1:40112";
    auto busy = make(event_type::busy);
    busy.address = "[::1]:2323";
    auto http = make(event_type::http);
    http.address = "127.0.0.1:40999";
    auto badlogon = logon;
    badlogon.type = event_type::badlogon;
    badlogon.user = "EVE\x1b[2J";
    badlogon.address = "127.0.0.2:40123";
    auto lost = logon;
    lost.type = event_type::lost;
    lost.why = "idle";
    auto lost_answering = lost;
    // An empty user still appears in JSON as "user":"", and the line for people leaves the column
    // blank so that the reason stays aligned.
    lost_answering.user = "";
    lost_answering.why = "closed";
    return {
        {"listen", listen,
         R"({"date":"01/15/24","time":"18:00:07","event":"listen","address":"127.0.0.1:2323","channels":[0,1,2,3,7,9,10],"protocol":"telnet"})",
         "01/15/24 18:00:07  listen                        127.0.0.1:2323 channels 0-3,7,9-10"},
        {"ssh listen", ssh_listen,
         R"({"date":"01/15/24","time":"18:00:07","event":"listen","address":"[::1]:2222","channels":[0,1,2,3,7,9,10],"protocol":"ssh"})",
         "01/15/24 18:00:07  listen                        [::1]:2222 channels 0-3,7,9-10 ssh"},
        {"connect", connect,
         R"({"date":"01/15/24","time":"18:00:07","event":"connect","channel":0,"address":"127.0.0.1:40112"})",
         "01/15/24 18:00:07  connect      0                127.0.0.1:40112"},
        {"busy", busy, R"({"date":"01/15/24","time":"18:00:07","event":"busy","address":"[::1]:2323"})",
         "01/15/24 18:00:07  busy                          [::1]:2323"},
        {"http", http, R"({"date":"01/15/24","time":"18:00:07","event":"http","address":"127.0.0.1:40999"})",
         "01/15/24 18:00:07  http                          127.0.0.1:40999"},
        {"badlogon", badlogon,
         R"({"date":"01/15/24","time":"18:00:07","event":"badlogon","channel":3,"user":"EVE\u001b[2J","address":"127.0.0.2:40123"})",
         "01/15/24 18:00:07  badlogon     3  EVE<ESC>[2J   127.0.0.2:40123"},
        {"lost", lost, R"({"date":"01/15/24","time":"18:00:07","event":"lost","channel":3,"user":"ALICE","why":"idle"})",
         "01/15/24 18:00:07  lost         3  ALICE         idle"},
        {"lost while logging on", lost_answering,
         R"({"date":"01/15/24","time":"18:00:07","event":"lost","channel":3,"user":"","why":"closed"})",
         "01/15/24 18:00:07  lost         3                closed"},
        {"load", load, R"({"date":"01/15/24","time":"18:00:07","event":"load","module":"FIXTURE","name":"Fixture Module"})",
         "01/15/24 18:00:07  load                          FIXTURE: Fixture Module"},
        {"logon", logon, R"({"date":"01/15/24","time":"18:00:07","event":"logon","channel":3,"user":"ALICE"})",
         "01/15/24 18:00:07  logon        3  ALICE"},
        {"refused", refused,
         R"({"date":"01/15/24","time":"18:00:07","event":"refused","channel":3,"user":"ALICE","by":"vector"})",
         "01/15/24 18:00:07  refused      3  ALICE         by vector"},
        {"output", output,
         R"({"date":"01/15/24","time":"18:00:07","event":"output","channel":3,"user":"ALICE","text":"\u0007Leave in 60 s.\nBye\n","messages":[{"n":35,"args":["60"]},{"n":36,"args":[]}]})",
         R"(01/15/24 18:00:07  output       3  ALICE         <BEL>Leave in 60 s.\nBye\n  [35 "60"]  [36])"},
        {"hangup", hangup,
         R"({"date":"01/15/24","time":"18:00:07","event":"hangup","channel":65535,"user":"A-VERY-LONG-USER-ID-OF-29-CHS"})",
         "01/15/24 18:00:07  hangup   65535  A-VERY-LONG-USER-ID-OF-29-CHS"},
        {"logoff", logoff, R"({"date":"01/15/24","time":"18:00:07","event":"logoff","channel":3,"user":"ALICE"})",
         "01/15/24 18:00:07  logoff       3  ALICE"},
        {"audit", audit,
         R"({"date":"01/15/24","time":"18:00:07","event":"audit","title":"BUMP","detail":"ALICE off channel 3"})",
         "01/15/24 18:00:07  audit                         BUMP: ALICE off channel 3"},
        {"bytes that are not UTF-8", not_utf8,
         "{\"date\":\"01/15/24\",\"time\":\"18:00:07\",\"event\":\"audit\",\"title\":\"T\xEF\xBF\xBD\","
         "\"detail\":\"\xEF\xBF\xBD\"}",
         "01/15/24 18:00:07  audit                         T<xE9>: <xFF>"},
        {"daily", make(event_type::daily), R"({"date":"01/15/24","time":"18:00:07","event":"daily"})",
         "01/15/24 18:00:07  daily"},
        {"shutdown", make(event_type::shutdown), R"({"date":"01/15/24","time":"18:00:07","event":"shutdown"})",
         "01/15/24 18:00:07  shutdown"},
    };
}

// The JSON is compared as text and not parsed, so field order and spacing count as well as values.
TEST(Transcript, WritesEachEventWithItsOwnFields) {
    for (const auto& c : line_cases()) {
        EXPECT_EQ(json_line(c.e), c.json) << c.what;
        EXPECT_EQ(human_line(c.e), c.human) << c.what;
    }
}

// Years keep their last two digits only, so 2107 gives "07", just as 2007 would. The rows also
// cover a leap day, both ends of a day and single digits that need a zero.
TEST(Transcript, ShowsDatesOfOtherCenturiesAndOddSeconds) {
    const struct {
        civil_time c;
        const char* date;
        const char* time;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, "01/01/80", "00:00:00"},
        {{1999, 12, 31, 23, 59, 59}, "12/31/99", "23:59:59"},
        {{2000, 2, 29, 12, 5, 3}, "02/29/00", "12:05:03"},
        {{2107, 12, 31, 23, 59, 59}, "12/31/07", "23:59:59"},
    };
    for (const auto& c : cases) {
        const auto t = *clock_of(c.c);
        EXPECT_EQ(clock_date_text(t), c.date);
        EXPECT_EQ(clock_time_text(t), c.time);
    }
}

// A backslash is doubled so that a real newline, shown as \n, can't be confused with a backslash
// followed by the letter n.
TEST(VisibleText, GivesEveryControlCharacterAVisibleForm) {
    const struct {
        // A std::string and not a pointer, because one case contains a zero byte: built with
        // length 7 it keeps "nul", the zero and "end", where a pointer would stop after "nul".
        std::string text;
        const char* shown;
    } cases[] = {
        {"plain text, 100%", "plain text, 100%"},
        {"a\nb\r\tc", "a\\nb\\r\\tc"},
        {"back\\slash", "back\\\\slash"},
        {"\a\x1b[0m", "<BEL><ESC>[0m"},
        {std::string("nul\0end", 7), "nul<NUL>end"},
        {"\x1f\x7f\x80\xff", "<US><DEL><x80><xFF>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(visible(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace wgs
