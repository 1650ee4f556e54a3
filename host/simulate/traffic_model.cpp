/*
 * Turns a parsed TOML table into a checked traffic_model, and derives user-IDs and the rates of a
 * date from the finished model. Both entry points lead to model_reader::read(), which fills the
 * top-level fields and calls group() for each [[group]] table; group() in turn calls rates(),
 * duration() and callback(). The code after expected() and fail() uses the value just checked, so
 * neither may return. A model is therefore handed back whole or not at all.
 */
#include "simulate/traffic_model.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <set>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "common/toml_fields.h"
#include "runtime/toml_reading.h"
#include "common/scenario_values.h"

namespace sim {

namespace {

using wgs::bad_input;

constexpr size_t longest_group_name = 20;    /* NAME-123456 must fit a user-ID */
constexpr size_t longest_keys = 189;         /* the account record's key field */
constexpr double longest_minutes = 1440;
constexpr double most_calls_per_hour = 100000;

/* Reads one model, naming the file and line in every complaint. */
class model_reader : public wgs::toml_fields {
public:
    model_reader(std::string label, std::filesystem::path folder)
        : toml_fields(std::move(label)), folder_(std::move(folder)) {}

    traffic_model read(const toml::table& top);

private:
    double number(const toml::node& n, std::string_view key, double lo, double hi) const;

    user_group group(const toml::node& n) const;
    day_rates rates(const toml::node& n, std::string_view key) const;
    duration_law duration(const toml::node& n, std::string_view key) const;
    callback_rule callback(const toml::node& n) const;

    std::filesystem::path folder_;
};

// Whole numbers are taken as well as decimals: value_exact<double>() alone would give nothing for
// `mean = 20`.
double model_reader::number(const toml::node& n, std::string_view key, double lo, double hi) const {
    const std::optional<double> v = n.is_integer() ? std::optional<double>(double(n.as_integer()->get()))
                                                   : n.value_exact<double>();
    // Written as "not inside the range" so that a TOML `nan`, for which both comparisons are
    // false, is refused too. Both ends of the range are allowed.
    if (!v || !(*v >= lo && *v <= hi)) expected(n, key, fmt::format("a number from {} to {}", lo, hi));
    return *v;
}

/* An hour's rate holds for its four quarters. */
day_rates model_reader::rates(const toml::node& n, std::string_view key) const {
    day_rates rates{};
    if (const auto* list = n.as_array()) {
        const size_t size = list->size();
        // This check has to come before the division below: an empty list would divide by zero,
        // and other sizes would not fill the day evenly.
        if (size != 24 && size != rates.size())
            expected(n, key, "one number, a list of 24 (one per hour from 00) or of 96 (one per quarter hour)");
        // A list of 24 gives 96 / 24 = 4, so the entry for hour 13 fills quarters 52 to 55; a list
        // of 96 gives 1 and is copied entry by entry.
        const size_t quarters = rates.size() / size;
        for (size_t i = 0; i < size; i++) {
            const double rate = number(*list->get(i), key, 0, most_calls_per_hour);
            std::fill_n(rates.begin() + ptrdiff_t(i * quarters), quarters, rate);
        }
    } else {
        rates.fill(number(n, key, 0, most_calls_per_hour));
    }
    return rates;
}

duration_law model_reader::duration(const toml::node& n, std::string_view key) const {
    const auto* t = n.as_table();
    if (!t) expected(n, key, "a table such as { distribution = \"exponential\", mean = 20 }");
    only_keys(*t, key, {"distribution", "mean", "sd"});
    duration_law d;
    const toml::node& kind = required(*t, key, "distribution");
    const std::string& name = text(kind, "distribution");
    if (name == "fixed") d.kind = duration_law::fixed;
    else if (name == "exponential") d.kind = duration_law::exponential;
    else if (name == "lognormal") d.kind = duration_law::lognormal;
    else expected(kind, "distribution", "\"fixed\", \"exponential\" or \"lognormal\"");
    // The file speaks of minutes and duration_law of seconds, so a mean of 20 is stored as 1200.
    // The limits apply to the minutes, before the conversion.
    d.mean = number(required(*t, key, "mean"), "mean", 0.01, longest_minutes) * 60;
    const toml::node* sd = t->get("sd");
    // "sd" is demanded for a lognormal law and refused for the others, so a setting that would
    // have no effect is reported; for the others d.sd stays 0.
    if (d.kind == duration_law::lognormal) {
        if (!sd) fail(n, fmt::format("{}: a lognormal distribution needs \"sd\", its standard deviation", key));
        d.sd = number(*sd, "sd", 0.01, longest_minutes) * 60;
    } else if (sd) {
        fail(*sd, fmt::format("{}: \"sd\" belongs to a lognormal distribution only", key));
    }
    return d;
}

// Both keys are required once the table is there. A group without the table keeps the default
// rule, whose chance is 0.
callback_rule model_reader::callback(const toml::node& n) const {
    const auto* t = n.as_table();
    if (!t) expected(n, "callback", "a table such as { chance = 0.5, after = { distribution = \"fixed\", mean = 5 } }");
    only_keys(*t, "callback", {"chance", "after"});
    callback_rule c;
    c.chance = number(required(*t, "callback", "chance"), "chance", 0, 1);
    c.after = duration(required(*t, "callback", "after"), "after");
    return c;
}

user_group model_reader::group(const toml::node& n) const {
    const auto* t = n.as_table();
    if (!t) expected(n, "group", "a table");
    only_keys(*t, "group", {"name", "keys", "accounts", "uncounted", "calls_per_hour", "weekend_calls_per_hour", "call_length",
                          "callback"});
    user_group g;
    const toml::node& name = required(*t, "group", "name");
    g.name = text(name, "name");
    // Plain ASCII ranges keep the answer independent of the locale. A hyphen is refused as well,
    // so the one user_id_of() adds is the only one in a user-ID.
    const bool plain = std::all_of(g.name.begin(), g.name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    if (g.name.empty() || g.name.size() > longest_group_name || !plain)
        expected(name, "name", fmt::format("1 to {} letters and digits", longest_group_name));

    if (const toml::node* keys = t->get("keys")) {
        const auto* list = keys->as_array();
        if (!list) expected(*keys, "keys", "a list of key names");
        size_t length = 0;
        for (const toml::node& k : *list) {
            const std::string& key = text(k, "keys");
            // Bytes above ASCII fail whether char is signed (they are negative) or unsigned (they
            // are not below 0x7f). all_of() is true for an empty string, hence the separate test
            // for one.
            const bool fits = std::all_of(key.begin(), key.end(), [](char c) { return c > ' ' && c < 0x7f && c != ','; });
            if (key.empty() || !fits) expected(k, "keys", "a key name of printable characters, no blanks or commas");
            // Counts the keys as joined by one separator between neighbours: "AB" and "CDE" take 2
            // + 1 + 3 = 6 characters.
            length += key.size() + (g.keys.empty() ? 0 : 1);
            g.keys.push_back(key);
        }
        if (length > longest_keys)
            fail(*keys, fmt::format("keys: they take {} characters; an account holds at most {}", length, longest_keys));
    }
    g.accounts = int(integer(required(*t, "group", "accounts"), "accounts", 1, most_accounts));
    if (const toml::node* u = t->get("uncounted")) {
        if (!u->is_boolean()) expected(*u, "uncounted", "true or false");
        g.uncounted = u->as_boolean()->get();
    }
    g.calls_per_hour = rates(required(*t, "group", "calls_per_hour"), "calls_per_hour");
    // Left without a value when the key is absent, which is how rates_on() knows to use the
    // ordinary rates every day.
    if (const toml::node* w = t->get("weekend_calls_per_hour")) g.weekend_calls_per_hour = rates(*w, "weekend_calls_per_hour");
    g.call_length = duration(required(*t, "group", "call_length"), "call_length");
    if (const toml::node* c = t->get("callback")) g.callback = callback(*c);
    return g;
}

traffic_model model_reader::read(const toml::table& top) {
    only_keys(top, "model", {"seed", "days", "start", "channels", "option_file", "options", "daily_at", "group"});
    traffic_model m;
    m.label = label();
    if (const toml::node* s = top.get("seed")) m.seed = uint64_t(integer(*s, "seed", 0, most_seed));
    m.days = int(integer(required(top, "model", "days"), "days", 1, most_days));
    m.start = wgs::from_civil({1997, 1, 1, 0, 0, 0});
    if (const toml::node* s = top.get("start")) {
        const auto* d = s->as_date();
        // The date is written out as text so that date_time_of() decides whether it is acceptable.
        // A value that is no plain TOML date, such as a string or a date with a time, gives
        // nullopt and ends in the same complaint.
        const auto at = d ? wgs::date_time_of(fmt::format("{:04}-{:02}-{:02}", d->get().year, d->get().month, d->get().day),
                                              "00:00:00")
                          : std::nullopt;
        if (!at) expected(*s, "start", "a date from 1980-01-01 to 2107-12-31, such as 1997-06-02");
        m.start = *at;
    }
    m.channels = channels(required(top, "model", "channels"), "channels", 0);
    if (const toml::node* f = top.get("option_file")) {
        const std::string& name = text(*f, "option_file");
        if (name.empty()) expected(*f, "option_file", "a file name");
        // A relative name is joined to the folder; an absolute one replaces it, as the path
        // operator / does.
        m.option_file = std::filesystem::absolute(folder_ / name);
    }
    if (const toml::node* o = top.get("options")) m.option_overrides = overrides(*o, "options");
    if (const toml::node* d = top.get("daily_at")) {
        const auto at = wgs::time_of_day_of(text(*d, "daily_at"));
        if (!at) expected(*d, "daily_at", "a time of day HH:MM:SS");
        m.daily_at = *at;
    } else {
        // Set outright, because the field is optional: a model read here has a daily time even
        // when the file names none, namely midnight.
        m.daily_at = 0;
    }

    const toml::node& groups = required(top, "model", "group");
    const auto* list = groups.as_array();
    if (!list || list->empty()) expected(groups, "group", "one or more [[group]] tables");
    std::set<std::string> names;
    int accounts = 0;
    for (const toml::node& n : *list) {
        user_group g = group(n);
        std::string folded = g.name;
        // Names are compared without regard to case, so "Gold" and "GOLD" clash, while g.name
        // keeps its own spelling.
        std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!names.insert(folded).second) fail(n, fmt::format("group: a second group named \"{}\"", g.name));
        // The sum is checked after each group, and group() allows at most 100000 in one, so it
        // never passes 200000 and cannot overflow an int.
        accounts += g.accounts;
        if (accounts > most_accounts)
            fail(n, fmt::format("group: the groups hold more than {} accounts together", most_accounts));
        // The group is moved from here, so its name and account count must be used before this
        // line.
        m.groups.push_back(std::move(g));
    }
    return m;
}

}  // namespace

traffic_model traffic_model_of(const toml::table& top, const std::string& label, const std::filesystem::path& folder) {
    return model_reader(label, folder).read(top);
}

// The path is made absolute before its parent is taken: a bare file name would otherwise have an
// empty parent instead of the current folder.
traffic_model read_traffic_model(const std::filesystem::path& file) {
    return traffic_model_of(wgs::parse_toml_file(file), file.string(), std::filesystem::absolute(file).parent_path());
}

// Accounts count from 0 but user-IDs from 1: account 0 of group GOLD is GOLD-1.
std::string user_id_of(const user_group& g, int n) { return fmt::format("{}-{}", g.name, n + 1); }

// Takes `t` as seconds from 1970-01-01 and applies no time zone. Rounding down to whole days, not
// toward zero, also keeps earlier moments on their own date. For example, 172800 is day 2,
// 1970-01-03, a Saturday.
bool weekend_day(wgs::clock_seconds t) {
    const std::chrono::weekday day{std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{t}})};
    return day == std::chrono::Saturday || day == std::chrono::Sunday;
}

// The result refers into `g`, so the group must outlive it and its weekend rates must not be reset
// meanwhile.
const day_rates& rates_on(const user_group& g, wgs::clock_seconds t) {
    return g.weekend_calls_per_hour && weekend_day(t) ? *g.weekend_calls_per_hour : g.calls_per_hour;
}

}  // namespace sim
