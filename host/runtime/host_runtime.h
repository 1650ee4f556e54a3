/*
** How a host program drives the host runtime.
**
** The runtime is one per process, as the host variables of host_services.h
** are: host_start() sets up a board, then the host program feeds it what
** happens on the lines and moves the virtual clock. Everything the board
** does is reported, in order, to the event sink.
*/
#ifndef WGS_HOST_RUNTIME_H
#define WGS_HOST_RUNTIME_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wgs {

/* Bad input, or a command that cannot be carried out: the host program
** prints what() as its one line on standard error and exits with status 2. */
struct bad_input : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/* A module left the message-source or data-file stack unbalanced, in a run
** whose bracket check is set to fail (the test host). */
struct bracket_fault : std::logic_error {
    using std::logic_error::logic_error;
};

/* The virtual clock: seconds since 1970-01-01 00:00:00, with no time zone. */
using clock_seconds = int64_t;

struct message_use {
    int number;
    std::vector<std::string> args;   /* each argument as rendered */
};

enum class event_type {
    load, logon, refused, output, hangup, logoff, audit, daily, shutdown,
    /* a live host's own: its lines, its callers and the sysop's status page */
    listen, connect, busy, badlogon, lost, http,
    /* the sysop acted on the board (`command`, asked `by` him, with `text`) */
    sysop,
    /* a replay's own: a recorded command that other settings made impossible */
    skipped
};

struct event {
    event_type type;
    clock_seconds at = 0;
    int channel = -1;                /* channel number; -1 when the event has none */
    std::string user;
    std::string text;                /* output; sysop: the text sent, or what was done */
    std::vector<message_use> messages; /* output */
    std::string by;                  /* refused: "host" or "vector"; sysop: who asked */
    std::string title, detail;       /* audit */
    std::string module, name;        /* load */
    std::string address;             /* listen, http: bound host:port; connect: the caller's; busy: the listener's */
    std::vector<int> channels;       /* listen: the channel numbers it answers on */
    std::string protocol;            /* listen: "telnet" or "ssh" */
    std::string why;                 /* lost: "closed", or the host's reason for dropping the caller;
                                        refused by the host: why it refused him;
                                        skipped: why the command could not be carried out */
    std::string command;             /* skipped: the scenario's command, as written; sysop: the action */
    int line = 0;                    /* skipped: its line */
};

using event_sink = std::function<void(const event&)>;

struct account_setup {
    std::string user_id;
    std::vector<std::string> keys;
    uint32_t flags = 0;
    bool uncounted = false;          /* account flag bit 0 */
    bool operator==(const account_setup&) const = default;
};

enum class bracket_check { audit, fail };

/* An option's value given instead of the option file's, in TOML value
** syntax, and where it was given ("evening.scn:5"): a fault in the value
** names that place, not the option file. */
struct option_override {
    int number;
    std::string value;
    std::string source;

    option_override(int n, std::string v, std::string where = {})
        : number(n), value(std::move(v)), source(std::move(where)) {}
    auto operator<=>(const option_override&) const = default;
};

/* A line for the sysop beside the transcript, such as a module that starts
** inert; unset, it goes to standard error. */
using notice_sink = std::function<void(const std::string&)>;

/* How the host keeps its files. `durable` is a live board's: every write of
** a keyed file is on disk when it returns, and other programs may read the
** files meanwhile. `throwaway` is for files that no one reads until the run
** is over and that are lost without harm if it dies (the simulator's): the
** keyed files are locked once and never synced, the audit trail and the
** module's text files are written through the C library's buffers, and a
** text file the module closes is kept open for its next append. */
enum class durability { durable, throwaway };

struct board_setup {
    std::vector<uint16_t> channel_numbers;   /* by channel index */
    clock_seconds start = 0;
    std::filesystem::path data_dir;          /* becomes the working directory */
    std::filesystem::path modules_dir;
    std::optional<std::filesystem::path> config_file;  /* instead of the looked-up one */
    std::vector<option_override> option_overrides;
    /* Where the sysop's edited copies of a module's files are looked for
    ** before the modules directory; empty: the data directory. */
    std::filesystem::path edited_dir;
    notice_sink notice;
    /* A trial board (a check of an option file): a module's text file opens
    ** in the data directory by its last name, wherever its option puts it. */
    bool text_files_in_data_dir = false;
    std::optional<int> daily_at;             /* seconds after midnight */
    std::vector<account_setup> accounts;
    bracket_check brackets = bracket_check::audit;
    durability files = durability::durable;
    /* A live board: a keyed-file write that another program's lock refuses
    ** is kept in memory as one a full disk refuses is, instead of waiting
    ** up to two seconds for the lock, so that no caller waits on the host. */
    bool keep_locked_writes = false;
};

/* A module's own file (option/message file, description file): the
** sysop's edited copy first, then the shipped one; nothing when neither is
** there. */
std::optional<std::filesystem::path> find_module_file(const board_setup& setup, const std::filesystem::path& name);

/* Set up a board. Drops whatever an earlier host_start left (modules stay
** mapped, but are no longer called). Writes accounts.dat. */
void host_start(const board_setup& setup, event_sink sink);

/* Load module NAME from NAME.DLL in the modules directory and start it. */
void host_load(const std::string& name);
/* Start a module linked into this program, as the loader would. */
void host_load_linked(const std::string& name, void (*init)());

/* An account added or changed while the board runs, or removed: its next
** log-on, and every look-up in the account file, sees it so. A caller
** on-line keeps the record he logged on with. */
void host_put_account(const account_setup& account);
void host_remove_account(const std::string& user_id);
/* The board's accounts as the runtime now has them, in user-ID order. */
std::vector<account_setup> host_accounts();

/* The audit trail closed and opened again by its name: after a log
** rotation moved it away, the next entry starts a new file. */
void host_reopen_audit();

void host_connect(uint16_t channel_number);
void host_drop(uint16_t channel_number);
void host_logon(const std::string& user_id, uint16_t channel_number);
void host_logoff(const std::string& user_id);
/* A driver that logs the same users on and off many times (the simulator)
** finds each user once and calls by him: then a log-on or a log-off looks
** nothing up by text. The user is valid until the next host_start; one the
** run has no account for is let on with no keys and no flags. */
struct account_entry;
account_entry& host_account(const std::string& user_id);
const std::string& host_user_id(const account_entry& user);
void host_logon(account_entry& user, uint16_t channel_number);
void host_logoff(account_entry& user);
void host_set_status(uint16_t channel_number, uint16_t status);
void host_pin_weight(uint16_t channel_number, int16_t weight);
/* The connection at the channel dropped: event `lost`; a caller on-line
** departs as after a hang-up (with no hangup or logoff event), a caller
** logging on just leaves; the channel is freed. */
void host_lost(uint16_t channel_number, const std::string& why);

/* An event of the host program's own (listen, connect, busy, badlogon),
** stamped with the clock and passed to the sink in its place among the
** runtime's. */
void host_report(event e);
/* An audit entry of the host program's own (a failed log-on). */
void host_write_audit(const std::string& title, const std::string& detail);

/* The board as a host program may show it, by channel index. */
enum class line_state { free, logging_on, online };
struct line_view {
    uint16_t number;
    line_state state;
    uint16_t status;                 /* the status word modules read */
    std::string user_id;             /* empty unless on-line */
    clock_seconds logon_time = 0;    /* on-line only */
    std::vector<std::string> keys;   /* the account's keys, as the host holds them */
    uint32_t flags = 0;
};
std::vector<line_view> host_board_view();

/* Move the clock forward to t, running what falls due up to and including t. */
void host_advance_to(clock_seconds t);
clock_seconds host_clock();

void host_daily();
void host_shutdown();
bool host_is_shut_down();
/* A start refused after host_start: what the runtime holds open is closed
** and the board forgotten, with no module called. */
void host_abandon();

/* The module-facing services a module called, by name, in order, while
** tracing is on. For tests that check a module's order of calls. */
void host_trace(bool on);
const std::vector<std::string>& host_traced_calls();

/* Civil date and time of a clock reading, and back. */
struct civil_time {
    int year, month, day, hour, minute, second;
};
civil_time to_civil(clock_seconds t);
clock_seconds from_civil(const civil_time& c);
/* "MM/DD/YY HH:MM:SS", odd seconds kept. */
std::string clock_text(clock_seconds t);

/* One line of audit.log: "MM/DD/YY HH:MM:SS<TAB>title<TAB>detail\n", with
** control characters as blanks. */
std::string audit_line(clock_seconds at, std::string_view title, std::string_view detail);

/* The whole of a file; bad_input "FILE: cannot read: REASON". */
std::string read_file(const std::filesystem::path& file);
/* The folder, made when missing, as an absolute path; bad_input
** "DIR: cannot create the data folder: REASON". */
std::filesystem::path make_data_folder(const std::filesystem::path& dir);

}  // namespace wgs

#endif
