/*
 * Turns the text of a scenario into a board setup and a list of steps, and throws bad_input at the
 * first line that does not fit. Each line is cut into words, matched with the table of forms,
 * checked for its number of words and its place in the file, and handed to the method of that
 * form. Setup commands fill result_.setup, while commands of the run become steps stamped with a
 * clock that the reader moves forward itself. The first command of the run closes the setup for
 * good. finish comes last, as it moves the result out.
 */
#include <algorithm>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "common/civil_clock.h"
#include "host_services.h"
#include "run/scenario.h"
#include "common/scenario_values.h"
#include "common/transcript.h"
#include "common/visible_text.h"

namespace wgs {

namespace {

constexpr std::string_view blanks = " \t\r";
constexpr size_t any_count = SIZE_MAX;
constexpr size_t most_channels = 32767;   /* channel_count is 16-bit signed */

std::string in_quotes(std::string_view text) {
    return fmt::format("\"{}\"", visible(text));
}

// Reads one scenario. words_ and raw_ are views into the line passed to read_line, so whatever
// must outlast that call is copied into a string.
class scenario_reader {
public:
    scenario_reader(const std::string& label, std::filesystem::path folder, clock_seconds now)
        : folder_(std::move(folder)), clock_(now) {
        result_.label = label;
        result_.setup.start = now;
    }

    void read_line(int number, std::string_view raw);
    scenario finish();

private:
    // One command: its word, the usage shown when the number of words is wrong, and the method
    // that reads the rest. With setup set it must stand before the first command of the run.
    struct form {
        std::string_view word, usage;
        size_t least, most;       /* words, the command's own included */
        bool setup;
        void (scenario_reader::*read)();
    };
    static const form forms[];

    // Names the line being read, so it serves only while read_line is at work; finish builds its
    // own message.
    [[noreturn]] void fail(std::string_view what) const {
        throw bad_input(fmt::format("{}:{}: {}", result_.label, line_, what));
    }
    [[noreturn]] void expected(std::string_view what, std::string_view found) const {
        fail(fmt::format("expected {}, found {}", what, in_quotes(found)));
    }
    void end_setup();
    void add_step(step_kind kind, std::string name = {}, uint16_t channel = 0, int32_t value = 0);
    uint16_t declared_channel(std::string_view word) const;
    const std::string& account_user(std::string_view word) const;
    void advance_to(clock_seconds target);

    void read_clock();
    void read_channels();
    void read_account();
    account_setup account_of_words() const;
    void read_account_change();
    void read_lift() { add_step(step_kind::lift, account_user(words_[1])); }
    void read_config();
    void read_option();
    void read_daily_at();
    void read_load();
    void read_connect() { add_step(step_kind::connect, {}, declared_channel(words_[1])); }
    void read_drop() { add_step(step_kind::drop, {}, declared_channel(words_[1])); }
    void read_lost();
    void read_busy();
    void read_logon();
    void read_logoff();
    void read_status();
    void read_weight();
    void read_wait();
    void read_until();
    void read_daily() { add_step(step_kind::daily); }
    void read_shutdown() { add_step(step_kind::shutdown); }

    scenario result_;
    // Where a relative config file is looked up.
    std::filesystem::path folder_;
    int line_ = 0;
    // The whole line with its comment, because an option value is taken from it as written.
    std::string_view raw_;
    std::vector<std::string_view> words_;
    // in_setup_ ends with the first command of the run, a load included; run_started_ begins with
    // the first step that is not a load. Between the two, more loads may follow.
    bool in_setup_ = true, run_started_ = false;
    bool clock_given_ = false, channels_given_ = false;
    // For looking up and finding duplicates; the order in which the channels were declared is kept
    // in the setup.
    std::set<uint16_t> channels_;
    // The transparent std::less<> lets a string_view be looked up without making a string. A
    // removed account keeps its entry, so later lines may still name it.
    std::set<std::string, std::less<>> users_;
    std::set<int> options_;
    // The time reached at this point of the scenario; it takes effect when the setup ends and does
    // not go back after that.
    clock_seconds clock_;
};

// The word counts include the command itself: the longest account line is account, USER, keys, K1,
// flags, HEX, uncounted, which makes 7. Limits on values are left to the methods.
const scenario_reader::form scenario_reader::forms[] = {
    {"clock", "clock YYYY-MM-DD HH:MM:SS", 3, 3, true, &scenario_reader::read_clock},
    {"channels", "channels A-B C-D ...", 2, any_count, true, &scenario_reader::read_channels},
    {"account", "account USER [keys K1,K2] [flags HEX] [uncounted]", 2, 7, true,
     &scenario_reader::read_account},
    {"lift", "lift USER", 2, 2, false, &scenario_reader::read_lift},
    {"config", "config FILE", 2, 2, true, &scenario_reader::read_config},
    {"option", "option N VALUE", 3, any_count, true, &scenario_reader::read_option},
    {"daily-at", "daily-at HH:MM:SS", 2, 2, true, &scenario_reader::read_daily_at},
    {"load", "load NAME", 2, 2, false, &scenario_reader::read_load},
    {"connect", "connect CHANNEL", 2, 2, false, &scenario_reader::read_connect},
    {"drop", "drop CHANNEL", 2, 2, false, &scenario_reader::read_drop},
    {"lost", "lost CHANNEL [WHY]", 2, 3, false, &scenario_reader::read_lost},
    {"busy", "busy [LISTENER]", 1, 2, false, &scenario_reader::read_busy},
    {"logon", "logon USER CHANNEL", 3, 3, false, &scenario_reader::read_logon},
    {"logoff", "logoff USER [CHANNEL]", 2, 3, false, &scenario_reader::read_logoff},
    {"status", "status CHANNEL N", 3, 3, false, &scenario_reader::read_status},
    {"weight", "weight CHANNEL W", 3, 3, false, &scenario_reader::read_weight},
    {"wait", "wait SECONDS", 2, 2, false, &scenario_reader::read_wait},
    {"until", "until [YYYY-MM-DD] HH:MM:SS", 2, 3, false, &scenario_reader::read_until},
    {"daily", "daily", 1, 1, false, &scenario_reader::read_daily},
    {"shutdown", "shutdown", 1, 1, false, &scenario_reader::read_shutdown},
};

// Cuts at runs of blanks, so no word is empty. The words point into the given text and live no
// longer than it does.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    for (size_t at = text.find_first_not_of(blanks); at != std::string_view::npos;
         at = text.find_first_not_of(blanks, at)) {
        // The last word has no blank after it: find_first_of then gives npos, and min turns that
        // into the end of the text.
        const size_t end = std::min(text.find_first_of(blanks, at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

// Puts one blank between words whatever the line had, so "wait   5" is shown as "wait 5". The
// source of a step is made this way.
std::string joined(const std::vector<std::string_view>& words) {
    return fmt::format("{}", fmt::join(words, " "));
}

void scenario_reader::read_line(int number, std::string_view raw) {
    line_ = number;
    raw_ = raw;
    // A line without '#' makes find return npos, and substr then keeps all of it. A line that is
    // blank or only a comment has no words and is passed over.
    words_ = words_of(raw.substr(0, raw.find('#')));
    if (words_.empty())
        return;
    const auto f = std::find_if(std::begin(forms), std::end(forms),
                                [&](const form& f) { return f.word == words_[0]; });
    if (f == std::end(forms))
        expected("a command", words_[0]);
    if (words_.size() < f->least || words_.size() > f->most)
        expected(fmt::format("\"{}\"", f->usage), joined(words_));
    /* An account changed while a live board ran: it counts from here on. */
    if (f->read == &scenario_reader::read_account && !in_setup_)
        return read_account_change();
    // Stands after the test for account, which is marked as a setup command in the table and would
    // be refused here during the run.
    if (f->setup && !in_setup_)
        fail(fmt::format("expected a command of the run, found {} (setup commands go before the "
                         "first load)",
                         in_quotes(words_[0])));
    // Done before the command is read, so that its channels can be checked and its step gets the
    // right clock.
    if (!f->setup && in_setup_)
        end_setup();
    (this->*f->read)();
}

// Channels are required first because the commands of the run are checked against them. The clock
// is taken over here and not in read_clock, since until now a clock line could still change the
// start.
void scenario_reader::end_setup() {
    if (!channels_given_)
        expected("a channels line before this one", joined(words_));
    in_setup_ = false;
    clock_ = result_.setup.start;
}

// Stamps the step with the current clock. The last two members get their defaults; the callers
// that need them fill them in on steps.back() right afterwards.
void scenario_reader::add_step(step_kind kind, std::string name, uint16_t channel, int32_t value) {
    if (kind != step_kind::load)
        run_started_ = true;
    result_.steps.push_back({line_, joined(words_), kind, std::move(name), channel, value, clock_, false, std::nullopt});
}

// Asks for the channels again, because a file with setup commands alone does not pass through
// end_setup.
scenario scenario_reader::finish() {
    if (!channels_given_)
        throw bad_input(fmt::format("{}: expected a channels line, found none", result_.label));
    return std::move(result_);
}

uint16_t scenario_reader::declared_channel(std::string_view word) const {
    const auto n = number_of<uint16_t>(word, 0, 65535);
    if (!n || !channels_.contains(*n))
        expected("a channel number that the channels line declares", word);
    return *n;
}

// The reference is to the entry in users_, which a std::set leaves in place when others are
// inserted.
const std::string& scenario_reader::account_user(std::string_view word) const {
    if (!is_user_id(word))
        expected("a user-ID (1 to 29 printable characters)", word);
    const auto u = users_.find(word);
    if (u == users_.end())
        expected("a user-ID that an account line declares", word);
    return *u;
}

void scenario_reader::read_clock() {
    if (clock_given_)
        fail("expected one clock line, found a second one");
    const auto t = date_time_of(words_[1], words_[2]);
    if (!t)
        expected(fmt::format("a real date and time YYYY-MM-DD HH:MM:SS in {}..{}", first_year,
                             last_year),
                 joined({words_[1], words_[2]}));
    clock_given_ = true;
    result_.setup.start = *t;
}

// Takes single numbers and ranges in any mix: "channels 0-3 8" declares 0, 1, 2, 3 and 8, in that
// order.
void scenario_reader::read_channels() {
    if (channels_given_)
        fail("expected one channels line, found a second one");
    auto& numbers = result_.setup.channel_numbers;
    for (size_t i = 1; i < words_.size(); ++i) {
        const auto w = words_[i];
        const size_t dash = w.find('-');
        // Without a dash substr gets npos and returns the whole word, and b is then the same
        // number: a range of one.
        const auto a = number_of<uint32_t>(w.substr(0, dash), 0, 65535);
        const auto b = dash == std::string_view::npos ? a
                                                      : number_of<uint32_t>(w.substr(dash + 1), 0, 65535);
        if (!a || !b || *a > *b)
            expected("a channel number or a range A-B of them, within 0..65535", w);
        // Checked before the range is added. Both ends count, so 4-7 adds 4 channels, and 0-65535
        // would add 65536 and is refused at once.
        if (numbers.size() + (*b - *a + 1) > most_channels)
            fail(fmt::format("expected at most {} channels, found more", most_channels));
        // The counter has 32 bits because a 16-bit one would wrap from 65535 to 0 and the loop
        // would not end.
        for (uint32_t n = *a; n <= *b; ++n) {
            if (!channels_.insert(uint16_t(n)).second)
                fail(fmt::format("expected each channel once, found channel {} again", n));
            numbers.push_back(uint16_t(n));
        }
    }
    channels_given_ = true;
}

// In the setup a second line for the same user is a mistake; during the run it is a change, read
// by read_account_change.
void scenario_reader::read_account() {
    account_setup a = account_of_words();
    if (!users_.insert(a.user_id).second)
        fail(fmt::format("expected one account line for {}, found a second one", a.user_id));
    result_.setup.accounts.push_back(std::move(a));
}

void scenario_reader::read_account_change() {
    // Tested first, since account_of_words would refuse the word "removed". The user must have
    // been declared before.
    if (words_.size() == 3 && words_[2] == "removed") {
        add_step(step_kind::account_removed, account_user(words_[1]));
        return;
    }
    account_setup a = account_of_words();
    // The user may be new here, so whether the insert added anything does not matter.
    users_.insert(a.user_id);
    // The user-ID is copied into the step before the next line moves the account away.
    add_step(step_kind::account, a.user_id);
    result_.steps.back().account = std::move(a);
}

// Starts from a default account, so a change describes the account in full: what the line leaves
// out is not carried over from an earlier one.
account_setup scenario_reader::account_of_words() const {
    account_setup a;
    if (!is_user_id(words_[1]))
        expected("a user-ID (1 to 29 printable characters)", words_[1]);
    a.user_id = words_[1];
    bool keys = false, flags = false;
    for (size_t i = 2; i < words_.size(); ++i) {
        const auto w = words_[i];
        if (w == "uncounted" && !a.uncounted) {
            a.uncounted = true;
        } else if ((w == "keys" && !keys) || (w == "flags" && !flags)) {
            // A second keys or flags fails this test and ends in the last branch, as a second
            // uncounted does. The value is the next word, which ++i takes so that the loop does
            // not read it as an option.
            if (i + 1 == words_.size())
                expected(fmt::format("a value after {}", w), "the end of the line");
            const auto value = words_[++i];
            if (w == "flags") {
                const auto f = flag_word_of(value);
                if (!f)
                    expected("a 32-bit flag word in hex", value);
                a.flags = *f;
                flags = true;
            } else {
                if (value.size() > keys_room)
                    expected(fmt::format("keys of at most {} characters in all", keys_room), value);
                a.keys = keys_of(value);
                if (std::any_of(a.keys.begin(), a.keys.end(),
                                [](const std::string& k) { return !is_printable_word(k); }))
                    expected("keys K1,K2,... with no empty key", value);
                keys = true;
            }
        } else {
            expected("keys, flags or uncounted, each at most once", w);
        }
    }
    return a;
}

void scenario_reader::read_config() {
    if (result_.setup.config_file)
        fail("expected one config line, found a second one");
    // The path operator drops folder_ when the word is an absolute path. The name is a single
    // word, so it cannot contain a blank.
    const auto file = folder_ / std::filesystem::path(words_[1]);
    std::error_code ec;
    // With ec given, a path that cannot be examined counts as not found and does not throw another
    // kind of exception.
    if (!std::filesystem::is_regular_file(file, ec))
        fail(fmt::format("expected an option/message file, found no {}", in_quotes(file.string())));
    result_.setup.config_file = file;
}

void scenario_reader::read_option() {
    const auto n = number_of<int>(words_[1], 1, 32767);
    if (!n)
        expected("an option number 1..32767", words_[1]);
    if (!options_.insert(*n).second)
        fail(fmt::format("expected option {} once, found it again", *n));
    // words_[2] points into raw_, so the difference is the place where the value starts. The value
    // runs to the end of the line: in option 5 "a # b" the words stop at '#', but the whole text
    // reaches the TOML parser.
    const auto value = raw_.substr(size_t(words_[2].data() - raw_.data()));
    /* toml++ reads the value, and a comment after it, as the runtime will */
    std::string text;
    try {
        const auto table = toml::parse(fmt::format("v = {}", value));
        const auto* node = table.get("v");
        if (node->is_string() || node->is_integer() || node->is_boolean()) {
            std::ostringstream shown;
            node->visit([&](const auto& v) { shown << v; });
            text = shown.str();
        }
    } catch (const toml::parse_error&) {
    }
    // Reached with no text after a parse error and for a value of another kind, such as a float or
    // an array; both get the same message.
    if (text.empty()) {
        const auto uncommented = value.substr(0, value.find('#'));
        expected(fmt::format("a TOML text, integer or boolean for option {}", *n),
                 uncommented.substr(0, uncommented.find_last_not_of(blanks) + 1));
    }
    // The label and line go along with the value, so that a fault found in it later can be laid to
    // this line.
    result_.setup.option_overrides.emplace_back(*n, std::move(text), fmt::format("{}:{}", result_.label, line_));
}

void scenario_reader::read_daily_at() {
    if (result_.setup.daily_at)
        fail("expected one daily-at line, found a second one");
    const auto t = time_of_day_of(words_[1]);
    if (!t)
        expected("a time of day HH:MM:SS", words_[1]);
    result_.setup.daily_at = *t;
}

void scenario_reader::read_load() {
    // Keeps all loads ahead of the other steps, which run_scenario relies on when it splits the
    // list at the first other step. A wait counts as such a step too.
    if (run_started_)
        fail(fmt::format("expected a command of the run, found {} (modules are loaded before the "
                         "run starts)",
                         in_quotes(joined(words_))));
    if (!is_module_name(words_[1]))
        expected("a module name of letters, digits and _", words_[1]);
    add_step(step_kind::load, std::string(words_[1]));
}

void scenario_reader::read_lost() {
    const auto ch = declared_channel(words_[1]);
    const std::string_view why = words_.size() > 2 ? words_[2] : lost_closed;
    if (!is_lost_reason(why))
        expected(fmt::format("a reason: {}", lost_reasons_text()), why);
    add_step(step_kind::lost, std::string(why), ch);
}

// The listener is taken as it stands, and is empty when none is given.
void scenario_reader::read_busy() {
    add_step(step_kind::busy, words_.size() > 1 ? std::string(words_[1]) : std::string());
}

void scenario_reader::read_logon() {
    const auto& user = account_user(words_[1]);
    add_step(step_kind::logon, user, declared_channel(words_[2]));
}

/* Recordings name the line; older ones and hand-written scenarios need not. */
void scenario_reader::read_logoff() {
    const auto& user = account_user(words_[1]);
    if (words_.size() < 3) {
        add_step(step_kind::logoff, user);
        return;
    }
    add_step(step_kind::logoff, user, declared_channel(words_[2]));
    result_.steps.back().channel_named = true;
}

void scenario_reader::read_status() {
    const auto ch = declared_channel(words_[1]);
    // The range fits the uint16_t to which perform_step narrows the value.
    const auto n = number_of<int32_t>(words_[2], 0, 65535);
    if (!n)
        expected("a status word 0..65535", words_[2]);
    add_step(step_kind::status, {}, ch, *n);
}

void scenario_reader::read_weight() {
    const auto ch = declared_channel(words_[1]);
    // The range fits the int16_t to which perform_step narrows the value.
    const auto w = number_of<int32_t>(words_[2], -32768, 32767);
    if (!w)
        expected("a weight -32768..32767", words_[2]);
    add_step(step_kind::weight, {}, ch, *w);
}

// The clock moves first, because add_step stamps the step with it and that stamp is the target.
void scenario_reader::advance_to(clock_seconds target) {
    clock_ = target;
    add_step(step_kind::advance);
}

void scenario_reader::read_wait() {
    const auto room = latest_clock() - clock_;
    const auto s = number_of<clock_seconds>(words_[1], 0, INT64_MAX);
    if (!s)
        expected("a number of seconds", words_[1]);
    // Compared with the room left and not with the sum, which could overflow for a very large
    // number. A wait of 0 is allowed.
    if (*s > room)
        expected(fmt::format("at most {} seconds (the clock ends with {})", room, last_year), words_[1]);
    advance_to(clock_ + *s);
}

void scenario_reader::read_until() {
    clock_seconds target;
    if (words_.size() == 3) {
        const auto t = date_time_of(words_[1], words_[2]);
        const auto when = joined({words_[1], words_[2]});
        if (!t)
            expected(fmt::format("a real date and time YYYY-MM-DD HH:MM:SS in {}..{}", first_year,
                                 last_year),
                     when);
        // The present moment itself is accepted; only an earlier time is refused.
        if (*t < clock_)
            expected(fmt::format("a time at or after the clock ({})", date_time_text(clock_)), when);
        target = *t;
    } else {
        const auto t = time_of_day_of(words_[1]);
        if (!t)
            expected("a time of day HH:MM:SS", words_[1]);
        const auto midnight = clock_ - clock_ % 86400;
        // A time of day already past today means tomorrow. At 22:00:00, 79200 seconds into the
        // day, "until 06:00:00" gives midnight + 86400 + 21600, while "until 22:00:00" stays at
        // the present moment.
        target = midnight + *t < clock_ ? midnight + 86400 + *t : midnight + *t;
        // Going over to the next day can step past the end of the last year.
        if (target > latest_clock())
            expected(fmt::format("a time before the clock ends with {}", last_year), words_[1]);
    }
    advance_to(target);
}

}  // namespace

// Blank lines are numbered too, so messages match the file. A newline at the very end does not
// start another line.
scenario parse_scenario(std::string_view text, const std::string& label,
                        const std::filesystem::path& folder, clock_seconds now) {
    scenario_reader reader(label, folder, now);
    int number = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        auto line = text.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);   /* a CR LF file reads as any other */
        reader.read_line(++number, line);
        at = end + 1;
    }
    return reader.finish();
}

// Made absolute first, because a bare file name has an empty parent path. Messages still name the
// file as it was given.
scenario read_scenario(const std::filesystem::path& file, clock_seconds now) {
    return parse_scenario(read_file(file), file.string(), std::filesystem::absolute(file).parent_path(), now);
}

}  // namespace wgs
