/*
** What `wgserver ctl` and the board say over the control socket: one
** request line, the command's words as a JSON array, and one answer line,
** a JSON object with the exit status and the text to show. JSON keeps a
** text with blanks, quotes or control bytes one word, whatever it holds.
*/
#ifndef WGSERVER_CONTROL_PROTOCOL_H
#define WGSERVER_CONTROL_PROTOCOL_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wgs {

/* The socket's name in the data directory. */
inline constexpr std::string_view control_socket_name = "control.sock";
std::filesystem::path control_socket_path(const std::filesystem::path& data_dir);

/* The longest request line the board reads. */
inline constexpr size_t control_request_bytes = 8192;

struct control_answer {
    int status = 0;        /* 0, or 2 for a bad command, a bad argument or a refusal */
    std::string text;      /* one line, or a table of lines */
};

std::string request_line(const std::vector<std::string>& words);
/* None when the line is not a JSON array of strings. */
std::optional<std::vector<std::string>> request_words(std::string_view line);

std::string answer_line(const control_answer& answer);
std::optional<control_answer> answer_of(std::string_view line);

}  // namespace wgs

#endif
