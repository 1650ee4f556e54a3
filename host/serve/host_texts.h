/*
** What the live host itself says to a caller. None of it is a module's
** output, so none of it is in the transcript.
*/
#ifndef WGSERVER_HOST_TEXTS_H
#define WGSERVER_HOST_TEXTS_H

#include <string_view>

namespace wgs::texts {

// Line ends in these texts are a bare \n, with no carriage return.
inline constexpr std::string_view greeting = "\nWelcome. This board runs on a wgserver live host.\n\n";
// No newline at the end, so that what the caller types stands on the same line; the password and
// command prompts do the same.
inline constexpr std::string_view user_id_prompt = "User-ID: ";
inline constexpr std::string_view password_prompt = "Password: ";
// One text for both cases, so it does not tell whether the user-ID exists.
inline constexpr std::string_view wrong = "Wrong user-ID or password.\n";
inline constexpr std::string_view checker_busy = "The host is busy; please try again.\n";
inline constexpr std::string_view busy = "All lines are busy. Please call again later.\n";
inline constexpr std::string_view too_many = "Too many callers are logging on. Please call again later.\n";
inline constexpr std::string_view penalised = "Too many failed log-ons from your address. Please call again later.\n";
inline constexpr std::string_view host_full = "The host cannot take another call now. Please call again later.\n";
// This text and the next three begin with a newline, which sets them apart from a prompt or
// half-typed line still open on the screen.
inline constexpr std::string_view too_slow = "\nYou did not log on in time. Goodbye.\n";
inline constexpr std::string_view idle = "\nYou have been idle too long. Goodbye.\n";
inline constexpr std::string_view going_down = "\nThe board is going down now. Goodbye.\n";
inline constexpr std::string_view already_on = "\nThat user-ID is already on-line on another line. Goodbye.\n";
inline constexpr std::string_view prompt = "> ";
inline constexpr std::string_view goodbye = "Goodbye.\n";
// The pieces join into one text at compile time, so each needs its own \n.
inline constexpr std::string_view help =
    "who   who is on which line\n"
    "time  the board's date and time\n"
    "help  this list\n"
    "bye   leave the board\n";
inline constexpr std::string_view unknown_command = "Unknown command; type help for the list.\n";

}  // namespace wgs::texts

#endif
