/*
 * Formats the prompt's answers to who and time from the values passed in, and keeps no state.
 */
#include "serve/prompt_answers.h"

#include <fmt/format.h>

#include "common/transcript.h"
#include "common/visible_text.h"

namespace wgs {

std::string who_answer(const std::vector<line_view>& lines) {
    std::string answer;
    for (const auto& l : lines) {
        // Lines in any other state add nothing; if no line adds text, the answer is still empty at
        // the end and the fixed sentence replaces it.
        if (l.state == line_state::online)
            answer += fmt::format("Line {:>5}  {:<29}  on since {} {}\n", l.number, visible(l.user_id),
                                  clock_date_text(l.logon_time), clock_time_text(l.logon_time));
        else if (l.state == line_state::logging_on)
            answer += fmt::format("Line {:>5}  (logging on)\n", l.number);
    }
    return answer.empty() ? "Nobody is on.\n" : answer;
}

std::string time_answer(clock_seconds now) {
    return fmt::format("{} {}\n", clock_date_text(now), clock_time_text(now));
}

}  // namespace wgs
