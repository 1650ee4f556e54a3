/*
 * Looks the first word up in a table, checks how many words follow it, and runs the entry's
 * function with a reply that turns the outcome into status 0 or 2. Entries built with at_once have
 * answered by the time the call returns; lock, unlock and reload hand the reply on to the action,
 * which answers through it. A bad_input thrown on the way goes out through that same reply.
 */
#include "serve/console_commands.h"

#include <functional>
#include <optional>

#include <fmt/format.h>

#include "common/scenario_values.h"
#include "common/visible_text.h"
#include "runtime/host_runtime.h"
#include "serve/sysop_actions.h"

namespace wgs {

namespace {

using carry_out_with =
    std::function<void(sysop_actions&, const std::vector<std::string>&, const std::string&, const action_reply&)>;

struct console_command {
    std::string_view word, usage;
    // Checked before carry_out runs, so an entry may index its words up to `least` without a test
    // of its own.
    size_t least, most;   /* words after the command's own */
    carry_out_with carry_out;
};

// The largest size_t: no count of words exceeds it, so the upper check never refuses.
constexpr size_t any = size_t(-1);

/* An action that answers as soon as it is done. */
template <class Action>
carry_out_with at_once(Action act) {
    // The action finishes before the reply is called, so one that throws leaves the reply unused
    // for console_answer's catch.
    return [act](sysop_actions& a, const std::vector<std::string>& w, const std::string& by, const action_reply& reply) {
        reply(true, act(a, w, by));
    };
}

uint16_t line_word(const std::string& word) {
    const auto n = number_of<uint16_t>(word, 0, 65535);
    if (!n) throw bad_input(fmt::format("LINE: expected a channel number, found \"{}\"", visible(word)));
    return *n;
}

/* The rest of the words as one text: the shell may have split it. */
std::string text_from(const std::vector<std::string>& words, size_t first) {
    // Words are joined with one blank: {"send", "3", "hi", "there"} from 2 gives "hi there".
    // Nothing from `first` on gives an empty text.
    std::string text;
    for (size_t i = first; i < words.size(); i++) text += (text.empty() ? "" : " ") + words[i];
    return text;
}

// The order here is the order in which command_list names the commands.
const console_command commands[] = {
    {"who", "who", 0, 0, at_once([](sysop_actions& a, auto&, auto&) { return a.who(); })},
    {"status", "status", 0, 0, at_once([](sysop_actions& a, auto&, auto&) { return a.status(); })},
    {"hangup", "hangup LINE [TEXT]", 1, any, at_once([](sysop_actions& a, const auto& w, const auto& by) {
         // "hangup 3" has two words and passes no text; "hangup 3 bye now" passes "bye now".
         return a.hang_up(line_word(w[1]), w.size() > 2 ? std::optional(text_from(w, 2)) : std::nullopt, by);
     })},
    {"send", "send LINE TEXT", 2, any, at_once([](sysop_actions& a, const auto& w, const auto& by) {
         return a.send(line_word(w[1]), text_from(w, 2), by);
     })},
    {"broadcast", "broadcast TEXT", 1, any,
     at_once([](sysop_actions& a, const auto& w, const auto& by) { return a.broadcast(text_from(w, 1), by); })},
    {"lift", "lift UID", 1, 1, at_once([](sysop_actions& a, const auto& w, const auto& by) { return a.lift(w[1], by); })},
    {"lock", "lock UID", 1, 1,
     [](sysop_actions& a, const auto& w, const auto& by, const auto& reply) { a.lock(w[1], true, by, reply); }},
    {"unlock", "unlock UID", 1, 1,
     [](sysop_actions& a, const auto& w, const auto& by, const auto& reply) { a.lock(w[1], false, by, reply); }},
    {"reload", "reload", 0, 0, [](sysop_actions& a, auto&, const auto& by, const auto& reply) { a.reload(by, reply); }},
};

std::string command_list() {
    std::string list;
    for (const auto& c : commands) list += (list.empty() ? "" : ", ") + std::string(c.word);
    return list;
}

}  // namespace

void console_answer(sysop_actions& actions, const std::vector<std::string>& words, const std::string& by,
                    std::function<void(const control_answer&)> answered) {
    const console_command* c = nullptr;
    for (const auto& known : commands)
        if (!words.empty() && words[0] == known.word) c = &known;
    // No words at all end here too, as `c` stays null; the subtraction below would otherwise wrap
    // round.
    if (!c)
        return answered({2, fmt::format("wgserver ctl: expected a command ({}), found \"{}\"", command_list(),
                                        words.empty() ? "" : visible(words[0]))});
    const size_t given = words.size() - 1;
    if (given < c->least || given > c->most)
        return answered(
            {2, fmt::format("wgserver ctl: expected \"{}\", found \"{}\"", c->usage, visible(text_from(words, 0)))});
    // `answered` is moved into the reply, so from here on every answer must go through the reply.
    // `word` is a view into the static table and stays valid for a reply that comes late.
    const action_reply reply = [answered = std::move(answered), word = c->word](bool done, const std::string& text) {
        answered(done ? control_answer{0, text} : control_answer{2, fmt::format("wgserver ctl {}: {}", word, text)});
    };
    /* An action throws only before it answers. */
    try {
        c->carry_out(actions, words, by, reply);
    } catch (const bad_input& e) {
        reply(false, e.what());
    }
}

}  // namespace wgs
