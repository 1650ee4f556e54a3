/*
** A module's option/message file: TOML, options under [options] and
** message texts under [messages], both keyed by number. Every fault is
** reported as one line naming the file, the option, what was expected and
** what was found.
*/
#ifndef WGS_OPTION_FILE_H
#define WGS_OPTION_FILE_H

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wgs {

struct option_value;

class option_file {
public:
    /* Throws bad_input: unreadable, bad TOML (with its line), a key of
    ** [options] or [messages] that is not a number. */
    static std::unique_ptr<option_file> load(const std::filesystem::path& path);
    ~option_file();

    /* Replaces option n with a value in TOML value syntax ("1", "true",
    ** "\"DEMO\""); a fault in it names `source` when one is given. */
    void override_option(int n, std::string_view toml_value, const std::string& source = {});

    const std::filesystem::path& path() const;
    /* Where option n came from, as a fault in it is named: the file, or the
    ** override's source. */
    std::string where(int n) const;
    const std::string& text(int n) const;                 /* a TOML string */
    int64_t number(int n, int64_t lo, int64_t hi) const;  /* a TOML integer within lo..hi */
    bool yes_no(int n) const;                             /* a TOML boolean */
    const std::string* message(int n) const;              /* null when missing */

private:
    using value = option_value;
    explicit option_file(std::filesystem::path path);
    const value& option(int n, std::string_view expected) const;
    [[noreturn]] void fail(int n, std::string_view expected, const value& found) const;

    std::filesystem::path path_;
    std::map<int, std::unique_ptr<value>> options_;
    std::vector<std::unique_ptr<value>> replaced_;  /* overridden: their texts may be in use */
    std::map<int, std::string> messages_;
};

/* "HH:MM:SS" to a packed time; an odd second is dropped. Throws bad_input
** quoting the text; the caller puts the file and option in front. */
uint16_t decode_time_text(std::string_view text);

/* A module description file: the `name` the host shows, and, when given,
** the title of the audit entry by which the module says at start-up that
** its settings leave it inert (`inert_audit`) and what that means
** (`inert_means`), which the host tells the sysop beside the entry. */
struct module_description {
    std::string name;
    std::optional<std::string> inert_audit;
    std::string inert_means;
};
module_description read_module_description(const std::filesystem::path& description_file);

}  // namespace wgs

#endif
