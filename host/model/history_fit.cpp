#include "model/history_fit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <tuple>

#include <fmt/format.h>

#include "model/delay_fit.h"

namespace fit {

namespace {

constexpr int64_t seconds_per_quarter = 900;

int quarter_of(wgs::clock_seconds t) { return int((t % 86400) / seconds_per_quarter); }

/* How the module places a caller; the model's groups are its standings. */
struct standing {
    int category;
    bool exempt, watcher, uncounted;
    auto operator<=>(const standing&) const = default;
};

standing standing_of(const wgs::account_setup& a, const wgs::guard_options& o) {
    return {o.category_number(a.keys), wgs::holds_key(a.keys, o.exempt_key), wgs::holds_key(a.keys, o.watcher_key),
            a.uncounted};
}

std::string plain_lower(const std::string& key) {
    std::string name;
    for (unsigned char c : key)
        if (std::isalnum(c) && name.size() < 8) name += char(std::tolower(c));
    return name;
}

/* A model group named for its category and standing, with the keys that
** give it that standing and none other. */
sim::user_group group_of(const standing& s, const wgs::guard_options& o, int accounts) {
    sim::user_group g;
    if (s.category >= 0) {
        g.name = plain_lower(o.category_keys[size_t(s.category)]);
        g.keys.push_back(o.category_keys[size_t(s.category)]);
    }
    if (s.exempt) g.name += "exempt", g.keys.push_back(o.exempt_key);
    if (s.watcher) g.name += "watcher", g.keys.push_back(o.watcher_key);
    if (s.uncounted) g.name += "uncounted";
    g.name = g.name.empty() ? "other" : g.name.substr(0, 18);
    g.uncounted = s.uncounted;
    g.accounts = accounts;
    return g;
}

/* Keys that differ only in what a name cannot hold would name two groups
** alike. */
void make_names_unique(std::vector<group_fit>& groups) {
    for (size_t g = 0; g < groups.size(); g++)
        for (size_t e = 0; e < g; e++)
            if (groups[e].group.name == groups[g].group.name) {
                groups[g].group.name += std::to_string(g + 1);
                break;
            }
}

std::string standing_text(const standing& s, const wgs::guard_options& o) {
    std::string text = s.category >= 0 ? fmt::format("category {} ({})", s.category, o.category_keys[size_t(s.category)])
                                       : "no category";
    if (s.exempt) text += ", exempt";
    if (s.watcher) text += ", watcher";
    if (s.uncounted) text += ", uncounted";
    return text;
}

enum day_kind { weekday, weekend, day_kinds };

day_kind kind_of(wgs::clock_seconds t) { return sim::weekend_day(t) ? weekend : weekday; }

/* The hours of history that fall in each quarter hour of each kind of day. */
std::array<quarter_counts, day_kinds> hours_by_quarter(wgs::clock_seconds from, wgs::clock_seconds until) {
    std::array<quarter_counts, day_kinds> hours{};
    for (wgs::clock_seconds t = from - from % seconds_per_quarter; t < until; t += seconds_per_quarter) {
        const wgs::clock_seconds covered = std::min(until, t + seconds_per_quarter) - std::max(from, t);
        if (covered > 0) hours[kind_of(t)][size_t(quarter_of(t))] += double(covered) / 3600;
    }
    return hours;
}

double days_in(const quarter_counts& hours) {
    double all = 0;
    for (double h : hours) all += h;
    return all / 24;
}

quarter_counts sum(const quarter_counts& a, const quarter_counts& b) {
    quarter_counts s{};
    for (size_t q = 0; q < s.size(); q++) s[q] = a[q] + b[q];
    return s;
}

/* A caller's own fresh calls per second at `t`, at the group's fitted rate. */
double fresh_rate(const group_fit& g, wgs::clock_seconds t) {
    return sim::rates_on(g.group, t)[size_t(quarter_of(t))] / 3600 / double(std::max(1, g.group.accounts));
}

/* The chance that a caller of the group makes a fresh call within the
** window after `at`. */
double fresh_chance(const group_fit& g, wgs::clock_seconds at) {
    double expected = 0;
    for (int64_t t = 0; t < callback_window; t += seconds_per_quarter)
        expected += fresh_rate(g, at + t) * double(std::min(seconds_per_quarter, callback_window - t));
    return -std::expm1(-expected);
}

/* The rates from the group's fresh calls by kind of day and quarter hour. */
void set_rates(group_fit& g, const std::array<quarter_counts, day_kinds>& fresh, const history_fit& f) {
    g.fresh = sum(fresh[weekday], fresh[weekend]);
    g.periods = pool_quarters(g.fresh, f.hours);
    g.group.calls_per_hour = rates_of(g.periods);
    if (f.split) {
        g.weekdays = day_kind_fit{fresh[weekday], pool_quarters(fresh[weekday], f.weekday_hours)};
        g.weekends = day_kind_fit{fresh[weekend], pool_quarters(fresh[weekend], f.weekend_hours)};
        g.group.calls_per_hour = rates_of(g.weekdays->periods);
        g.group.weekend_calls_per_hour = rates_of(g.weekends->periods);
    }
}

comeback comeback_of(setback_kind kind, const std::vector<std::pair<bool, double>>& tries) {
    comeback c;
    c.kind = kind;
    for (const auto& [back, chance] : tries) {
        c.setbacks++;
        c.came_back += back;
        c.by_chance += chance;
    }
    if (c.setbacks == 0) return c;
    /* Of those who do not mean to call back, the fresh chance call anyway. */
    const double q = c.by_chance / double(c.setbacks);
    auto corrected = [q](double share) { return q < 1 ? std::clamp((share - q) / (1 - q), 0.0, 1.0) : 0.0; };
    const interval raw = share_interval(c.came_back, c.setbacks);
    c.share = corrected(double(c.came_back) / double(c.setbacks));
    c.range = {corrected(raw.low), corrected(raw.high)};
    return c;
}

/* A setback whose next try is known, and the chance that a caller who
** means not to call back makes a fresh call in the window anyway. */
struct trial {
    bool back;
    double by_chance;
    /* A refused call-back's: the chance of the setback before it. */
    std::optional<double> parent_chance;
};

/* The rule's share p from bumps and refused call-backs. A bumped caller
** tries again with p, or by chance; but a "call-back" refused may have been
** a fresh call that fell in the window of one who meant not to call back,
** which the rule does not follow: it is a true call-back with the chance
** p / (p + (1 - p) q) of its parent. Solved for p by repeated substitution,
** which settles within a few rounds from the bumps' own share. */
comeback rule_of(const std::vector<trial>& trials) {
    comeback c;
    c.kind = setback_kind::bump;
    for (const trial& t : trials) {
        c.setbacks++;
        c.came_back += t.back;
        c.by_chance += t.by_chance;
    }
    if (c.setbacks == 0) return c;
    auto weight = [](const trial& t, double p) {
        return t.parent_chance ? p / std::max(1e-12, p + (1 - p) * *t.parent_chance) : 1.0;
    };
    double p = 0.5;
    for (int round = 0; round < 50; round++) {
        double room = 0;
        for (const trial& t : trials) room += weight(t, p) * (1 - t.by_chance);
        p = room > 0 ? std::clamp((double(c.came_back) - c.by_chance) / room, 0.0, 1.0) : 0.0;
    }
    double room = 0, variance = 0;
    for (const trial& t : trials) {
        const double w = weight(t, p), chance = t.by_chance + w * p * (1 - t.by_chance);
        room += w * (1 - t.by_chance);
        variance += chance * (1 - chance);
    }
    const double error = room > 0 ? std::sqrt(variance) / room : 1;
    c.share = p;
    c.range = {std::max(0.0, p - 1.959963984540054 * error), std::min(1.0, p + 1.959963984540054 * error)};
    return c;
}

void fit_comebacks(const history& h, const std::vector<int>& group_of_account, history_fit& f) {
    enum kind { fresh_refused, callback_refused, bumped, kinds };
    std::vector<std::array<std::vector<std::pair<bool, double>>, kinds>> tries(f.groups.size());
    std::vector<std::vector<trial>> rule(f.groups.size());
    std::vector<std::vector<delay_try>> delays(f.groups.size());
    std::vector<double> chance(h.setbacks.size());
    for (size_t i = 0; i < h.setbacks.size(); i++) {
        const setback& s = h.setbacks[i];
        if (s.account < 0) continue;
        const auto g = size_t(group_of_account[size_t(s.account)]);
        chance[i] = fresh_chance(f.groups[g], s.at);
        const kind k = s.kind == setback_kind::bump ? bumped : s.came_from ? callback_refused : fresh_refused;
        tries[g][k].emplace_back(s.back_after.has_value(), chance[i]);
        if (k == fresh_refused) continue;
        rule[g].push_back({s.back_after.has_value(), chance[i],
                           s.came_from ? std::optional<double>(chance[*s.came_from]) : std::nullopt});
        /* One with no try says how long the window watched for one. */
        const int64_t watched = std::min(callback_window, h.until - s.at);
        if (s.back_after) delays[g].push_back({double(*s.back_after), fresh_rate(f.groups[g], s.at + *s.back_after)});
        else if (watched > 0) delays[g].push_back({double(watched), 0, false});
    }
    for (size_t g = 0; g < f.groups.size(); g++) {
        group_fit& gf = f.groups[g];
        auto& by = tries[g];
        gf.comebacks = {comeback_of(setback_kind::refusal, by[fresh_refused]),
                        comeback_of(setback_kind::refusal, by[callback_refused]), comeback_of(setback_kind::bump, by[bumped]),
                        rule_of(rule[g])};
        const comeback& all = gf.comebacks.back();
        if (std::any_of(delays[g].begin(), delays[g].end(), [](const delay_try& t) { return t.tried; }))
            gf.delays = fit_delays(delays[g], all.share);
        if (all.share > 0 && gf.delays) gf.group.callback = {all.share, gf.delays->law};
    }
}

}  // namespace

history_fit fit_history(const history& h, const wgs::guard_options& options) {
    if (h.calls.empty()) throw wgs::bad_input("expected a history with calls in it, found none");
    history_fit f;
    const auto hours = hours_by_quarter(h.from, h.until);
    f.weekday_hours = hours[weekday];
    f.weekend_hours = hours[weekend];
    f.hours = sum(hours[weekday], hours[weekend]);
    f.days = double(h.until - h.from) / 86400;
    f.weekdays = days_in(f.weekday_hours);
    f.weekends = days_in(f.weekend_hours);
    f.split = f.weekdays >= fewest_days_apart && f.weekends >= fewest_days_apart;

    std::map<standing, int> index;
    std::vector<standing> standings;
    std::vector<int> group_of_account;
    for (const auto& a : h.accounts) {
        const standing s = standing_of(a, options);
        const auto [it, added] = index.try_emplace(s, int(standings.size()));
        if (added) standings.push_back(s);
        group_of_account.push_back(it->second);
    }
    std::vector<int> accounts(standings.size());
    for (int g : group_of_account) accounts[size_t(g)]++;
    for (size_t g = 0; g < standings.size(); g++) {
        group_fit gf;
        gf.group = group_of(standings[g], options, accounts[g]);
        gf.standing = standing_text(standings[g], options);
        f.groups.push_back(std::move(gf));
    }
    make_names_unique(f.groups);

    /* Calls by group, kind of day and quarter; a busy signal names nobody,
    ** so each quarter's are laid on the groups as their tries there fall. */
    using by_kind = std::array<quarter_counts, day_kinds>;
    std::vector<by_kind> tries(f.groups.size()), fresh(f.groups.size());
    by_kind blocked{};
    std::vector<std::vector<length>> lengths(f.groups.size());
    for (const call& c : h.calls) {
        const size_t q = size_t(quarter_of(c.at));
        const day_kind k = kind_of(c.at);
        if (c.result == outcome::blocked) {
            blocked[k][q]++;
            f.blocked++;
            continue;
        }
        const auto gi = size_t(group_of_account[size_t(c.account)]);
        group_fit& g = f.groups[gi];
        tries[gi][k][q]++;
        (c.result == outcome::answered ? g.answered : g.refused)++;
        if (c.callback) g.callbacks++;
        else fresh[gi][k][q]++;
        if (c.bumped) g.bumped++;
        if (c.result == outcome::answered && !c.held) g.unfinished++;
        if (c.held) lengths[gi].push_back({double(*c.held), c.bumped});
    }
    for (size_t k = 0; k < day_kinds; k++)
        for (size_t q = 0; q < sim::quarters_per_day; q++) {
            double all = 0;
            for (const auto& t : tries) all += t[k][q];
            for (size_t g = 0; g < f.groups.size() && all > 0; g++) {
                const double laid = blocked[k][q] * fresh[g][k][q] / all;
                fresh[g][k][q] += laid;
                f.groups[g].blocked += laid;
            }
        }
    for (size_t g = 0; g < f.groups.size(); g++) {
        group_fit& gf = f.groups[g];
        set_rates(gf, fresh[g], f);
        if (std::any_of(lengths[g].begin(), lengths[g].end(), [](const length& l) { return !l.cut_short; })) {
            gf.lengths = fit_durations(lengths[g]);
            gf.held = std::move(lengths[g]);
            gf.group.call_length = gf.lengths->law;
        } else {
            gf.group.call_length = {sim::duration_law::exponential, 600, 0};
        }
    }
    fit_comebacks(h, group_of_account, f);
    /* A call-back may have been a fresh call that fell in the window, and
    ** counts in the rates as likely as that; after a refused fresh call the
    ** model's callers do not call back, so there it is one. */
    for (const call& c : h.calls) {
        if (!c.callback) continue;
        const auto gi = size_t(group_of_account[size_t(c.account)]);
        const group_fit& g = f.groups[gi];
        const setback& s = h.setbacks[c.after_setback];
        const bool by_rule = s.kind == setback_kind::bump || s.came_from;
        const double back = by_rule && g.delays ? callback_chance(g.delays->law, g.comebacks.back().share,
                                                                  fresh_rate(g, c.at), double(*s.back_after))
                                                : 0;
        fresh[gi][kind_of(c.at)][size_t(quarter_of(c.at))] += 1 - back;
        f.groups[gi].fresh_callbacks += 1 - back;
    }
    for (size_t g = 0; g < f.groups.size(); g++) set_rates(f.groups[g], fresh[g], f);
    for (const logged_entry& e : h.logged) {
        group_fit& g = f.groups[size_t(group_of_account[size_t(e.account)])];
        (e.kind == logged_kind::warning ? g.logged_warnings : e.kind == logged_kind::bump ? g.logged_bumps : g.logged_refusals)++;
    }
    if (!h.logged.empty()) f.logged_days = double(h.logged_until - h.logged_from) / 86400;
    return f;
}

}  // namespace fit
