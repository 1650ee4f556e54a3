/*
** A caller's typed bytes made into lines, the same on every kind of line.
** A line ends at CR LF, CR NUL, LF or a lone CR. A line longer than the
** host takes is cut: the bytes past it are dropped up to its end, and the
** line is handed on marked as cut. Backspace and DEL take back the byte
** before them, for a client that sends each key as it is typed.
**
** A line is assembled in one buffer that never moves, and every byte of it
** is wiped once the line is taken: any line may be a password.
*/
#ifndef WGSERVER_LINE_EDITOR_H
#define WGSERVER_LINE_EDITOR_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace wgs {

class line_editor {
public:
    using line_handler = std::function<void(std::string_view, bool cut)>;
    /* `echo`, when given, is shown what a terminal shows as the caller types
    ** (the bytes kept, a taken-back byte rubbed out, CR LF at a line's end). */
    line_editor(size_t longest_line, line_handler line, std::function<void(std::string_view)> echo = {});
    ~line_editor();
    line_editor(const line_editor&) = delete;
    line_editor& operator=(const line_editor&) = delete;

    void take(const char* bytes, size_t size);
    /* The next line may be up to `longest` bytes (a password), and then
    ** lines are as long as before. */
    void longest_next_line(size_t longest);
    /* What the caller has typed of the line he is on. */
    std::string_view typed() const { return {line_.data(), used_}; }

private:
    void end_line();

    line_handler line_handler_;
    std::function<void(std::string_view)> echo_;
    const size_t longest_;
    size_t longest_now_;
    std::vector<char> line_;   /* sized once per limit, so that it never moves with a line in it */
    size_t used_ = 0;
    bool after_cr_ = false;
    bool cut_ = false;
};

/* The host's text for a caller's terminal: each "\n" as CR LF. */
std::string with_cr_lf(std::string_view text);

}  // namespace wgs

#endif
