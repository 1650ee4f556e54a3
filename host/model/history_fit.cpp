#include "model/history_fit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <tuple>

#include <fmt/format.h>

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

/* The hours of history that fall in each quarter hour of the day. */
quarter_counts hours_by_quarter(wgs::clock_seconds from, wgs::clock_seconds until) {
    quarter_counts hours{};
    for (wgs::clock_seconds t = from - from % seconds_per_quarter; t < until; t += seconds_per_quarter) {
        const wgs::clock_seconds covered = std::min(until, t + seconds_per_quarter) - std::max(from, t);
        if (covered > 0) hours[size_t(quarter_of(t))] += double(covered) / 3600;
    }
    return hours;
}

/* The chance that a caller of the group makes a fresh call within the
** window after `at`, at the group's fitted rate per account. */
double fresh_chance(const group_fit& g, wgs::clock_seconds at) {
    const sim::day_rates rates = rates_of(g.periods);
    double expected = 0;
    for (int64_t t = 0; t < callback_window; t += seconds_per_quarter)
        expected += rates[size_t(quarter_of(at + t))] * double(std::min(seconds_per_quarter, callback_window - t)) / 3600;
    return -std::expm1(-expected / double(std::max(1, g.group.accounts)));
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

/* Which of the group's tries a setback falls among: a refused fresh call,
** a refused call-back, a bump. */
enum trial { fresh_refused, callback_refused, bumped, trials };

void fit_comebacks(const history& h, const std::vector<int>& group_of_account, history_fit& f) {
    std::vector<std::array<std::vector<std::pair<bool, double>>, trials>> tries(f.groups.size());
    std::vector<std::vector<double>> delays(f.groups.size());
    for (const setback& s : h.setbacks) {
        if (s.account < 0) continue;
        const auto g = size_t(group_of_account[size_t(s.account)]);
        const trial t = s.kind == setback_kind::bump ? bumped : s.of_callback ? callback_refused : fresh_refused;
        tries[g][t].emplace_back(s.back_after.has_value(), fresh_chance(f.groups[g], s.at));
        if (s.back_after && t != fresh_refused) delays[g].push_back(double(*s.back_after));
    }
    for (size_t g = 0; g < f.groups.size(); g++) {
        group_fit& gf = f.groups[g];
        auto& by = tries[g];
        std::vector<std::pair<bool, double>> rule = by[bumped];
        rule.insert(rule.end(), by[callback_refused].begin(), by[callback_refused].end());
        gf.comebacks = {comeback_of(setback_kind::refusal, by[fresh_refused]),
                        comeback_of(setback_kind::refusal, by[callback_refused]), comeback_of(setback_kind::bump, by[bumped]),
                        comeback_of(setback_kind::bump, rule)};
        if (!delays[g].empty()) gf.delays = fit_durations(delays[g]);
        const comeback& all = gf.comebacks.back();
        if (all.share > 0 && gf.delays) gf.group.callback = {all.share, gf.delays->law};
    }
}

}  // namespace

history_fit fit_history(const history& h, const wgs::guard_options& options) {
    if (h.calls.empty()) throw wgs::bad_input("expected a history with calls in it, found none");
    history_fit f;
    f.hours = hours_by_quarter(h.from, h.until);
    f.days = double(h.until - h.from) / 86400;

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

    /* Calls by group and quarter; a busy signal names nobody, so each
    ** quarter's are laid on the groups as their tries there fall. */
    std::vector<quarter_counts> tries(f.groups.size());
    quarter_counts blocked{};
    std::vector<std::vector<length>> lengths(f.groups.size());
    for (const call& c : h.calls) {
        const size_t q = size_t(quarter_of(c.at));
        if (c.result == outcome::blocked) {
            blocked[q]++;
            f.blocked++;
            continue;
        }
        group_fit& g = f.groups[size_t(group_of_account[size_t(c.account)])];
        const size_t gi = size_t(&g - f.groups.data());
        tries[gi][q]++;
        (c.result == outcome::answered ? g.answered : g.refused)++;
        if (c.callback) g.callbacks++;
        else g.fresh[q]++;
        if (c.bumped) g.bumped++;
        if (c.result == outcome::answered && !c.held) g.unfinished++;
        if (c.held) lengths[gi].push_back({double(*c.held), c.bumped});
    }
    for (size_t q = 0; q < blocked.size(); q++) {
        double all = 0;
        for (const auto& t : tries) all += t[q];
        for (size_t g = 0; g < f.groups.size() && all > 0; g++) {
            const double laid = blocked[q] * f.groups[g].fresh[q] / all;
            f.groups[g].fresh[q] += laid;
            f.groups[g].blocked += laid;
        }
    }
    for (size_t g = 0; g < f.groups.size(); g++) {
        group_fit& gf = f.groups[g];
        gf.periods = pool_quarters(gf.fresh, f.hours);
        gf.group.calls_per_hour = rates_of(gf.periods);
        if (std::any_of(lengths[g].begin(), lengths[g].end(), [](const length& l) { return !l.cut_short; })) {
            gf.lengths = fit_durations(lengths[g]);
            gf.group.call_length = gf.lengths->law;
        } else {
            gf.group.call_length = {sim::duration_law::exponential, 600, 0};
        }
    }
    fit_comebacks(h, group_of_account, f);
    return f;
}

}  // namespace fit
