/*
** The runtime's own record: everything the host keeps between calls. There
** is one per process, as there is one set of host variables.
**
** Pointers into `channels` and the handles in the owned lists are handed to
** modules, so those containers are only ever rebuilt by host_start().
*/
#ifndef WGS_RUNTIME_STATE_H
#define WGS_RUNTIME_STATE_H

#include <array>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host_services.h"
#include "runtime/host_runtime.h"
#include "runtime/kept_writes.h"
#include "runtime/keyed_file.h"
#include "runtime/option_file.h"
#include "runtime/weight_wheel.h"

namespace wgs {
struct file_copy;
}

/* The opaque handles of host_services.h. */
struct config_file {
    std::unique_ptr<wgs::option_file> options;
    bool closed = false;
};
struct data_file {
    std::unique_ptr<wgs::keyed_file> file;
    /* Set for the host's account file: reads are served from the copy. */
    wgs::file_copy* copy = nullptr;
    /* What the disk had no room for yet; every handle on the file shares it. */
    wgs::kept_writes* kept = nullptr;
    /* The record last read, which a deletion removes. */
    std::string last_read;
    bool have_last_read = false;
};
struct text_stream {
    FILE* file;
    std::string name, mode;   /* as opened: a throwaway board reopens by them */
};

namespace wgs {

/*
** The records of a keyed file the host alone writes (accounts.dat), by key,
** as they are on disk: every write goes to the file first and reaches the
** copy only when the file took it. A read then costs no SQLite look-up,
** which counting an event makes at every call.
*/
struct key_hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
struct file_copy {
    std::unordered_map<std::string, std::string, key_hash, std::equal_to<>> records;
};

/* What the host knows of a line, whatever status word a module reads. */
enum class line_phase { free, answering, online };

struct account_entry;

struct channel_slot {
    channel_record record{};
    account_record account{};
    account_entry* entry = nullptr;   /* whose account the line was given at the log-on */
    line_phase phase = line_phase::free;
    clock_seconds logon_time = 0;
    bool disconnecting = false;   /* hang_up marked it, or it is leaving */
};


struct timer {
    clock_seconds due;
    uint64_t sequence;
    void_routine routine;
};
struct timer_later {
    bool operator()(const timer& a, const timer& b) const {
        return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
    }
};

struct loaded_module {
    std::string name;
    module_descriptor* descriptor;
    std::array<std::string, 10> slot_names{};   /* "slot N of NAME", for messages */
};

/* Text on its way to a user, with the messages composed into it. */
struct pending_text {
    std::string text;
    std::vector<message_use> messages;
    void clear() {
        text.clear();
        messages.clear();
    }
};

/*
** The run's key names, each given a number, and each account's keys as the
** sorted numbers of the names it lists (accounts_and_keys.cpp). Names are
** kept in upper case and asked in upper case, as the key system ignores
** ASCII case.
*/
struct key_names {
    std::unordered_map<std::string, int, key_hash, std::equal_to<>> numbers;
    std::unordered_map<std::string, std::vector<int>, key_hash, std::equal_to<>> held;  /* by user-ID */
    /* A module asks by the same few texts, its options, again and again:
    ** the number found for the text at an address is kept with a copy of
    ** the text, and taken again only while the text there is the same.
    ** Texts whose addresses meet in a slot each keep a place of their own
    ** (open addressing), so that none pushes out another. */
    struct asked {
        const char* at = nullptr;
        std::string text;
        int number = -1;
    };
    std::array<asked, 64> memo{};
    size_t memo_used = 0;
};

/* A user as the host knows him between his calls: what the record a line
** is given at his log-on is made of, his keys, and the line he is on. It is
** seldom in the cache when he calls, so it fills one cache line, its key
** list kept apart with the others alike. A user the run has no account
** for gets one at his first log-on, with no keys. */
struct alignas(64) account_entry {
    std::string user_id;
    int16_t line = -1;                          /* on-line there, or -1 */
    bool uncounted = false;
    uint32_t flags = 0;
    const std::vector<int>* keys = nullptr;     /* sorted key numbers; null: none */
    const std::string* key_list = nullptr;      /* as the record holds them, comma-separated */
};
static_assert(sizeof(account_entry) == 64);

struct runtime {
    board_setup setup;               /* paths made absolute */
    event_sink sink;
    bool started = false;
    bool shut_down = false;
    clock_seconds clock = 0;

    std::vector<uint16_t> numbers;   /* channel_numbers points here */
    std::vector<int16_t> index_by_number;   /* -1 for a number no channel has */
    std::vector<channel_slot> channels;
    weight_wheel growing;            /* on-line lines, neither pinned nor at the cap */
    std::optional<clock_seconds> weights_at;   /* the clock at the last refresh */
    std::deque<int16_t> hangups;     /* marked channel indexes, in marking order */

    std::priority_queue<timer, std::vector<timer>, timer_later> timers;
    uint64_t next_sequence = 0;
    std::optional<clock_seconds> next_daily;

    std::vector<loaded_module> modules;
    std::string loading;             /* the module whose start-up runs */
    /* Each with its name for messages, "log-on hook N". */
    std::vector<std::pair<void_routine, std::string>> logon_hooks, logoff_hooks;

    std::map<std::string, account_setup> accounts;
    /* Side by side, a few to a block, rather than each in a map node among
    ** the run's other allocations; a deque never moves them, as lines and
    ** the simulator hold on to them. */
    std::deque<account_entry> account_entries;
    std::unordered_map<std::string, account_entry*, key_hash, std::equal_to<>> entry_of;   /* by user-ID */
    std::unordered_set<std::string> key_lists;   /* each once: a group's accounts share theirs */
    key_names keys;

    std::vector<std::unique_ptr<config_file>> configs;
    config_file* last_opened = nullptr;
    int last_text_option = -1;
    std::vector<config_file*> config_stack;

    file_copy accounts_copy;         /* every handle on accounts.dat reads it */
    std::vector<std::unique_ptr<data_file>> data_files;
    std::vector<data_file*> data_stack;
    std::vector<std::unique_ptr<kept_writes>> kept;   /* one per file, whatever its handles */
    clock_seconds next_kept_retry = 0;

    std::vector<std::unique_ptr<text_stream>> streams;
    /* Closed by a module on a throwaway board, still open for its next append. */
    std::vector<text_stream> parked_streams;

    pending_text output, relayed;
    std::deque<std::string> titles;  /* module_title results, kept in place */
    /* By module: the audit title by which it says it starts inert, and what that means. */
    std::map<std::string, std::pair<std::string, std::string>> inert_signs;
    std::vector<std::pair<std::string, std::string>> startup_audits;   /* of the start-up that runs */

    FILE* audit_log = nullptr;

    std::vector<std::string> traced; /* survives host_start, as tracing does */
};

/* board.cpp. A host service reaches it directly, with no call and not
** through the library's table of exported names: the poll of a large board
** makes thousands of service calls. */
union lasting_runtime {
    runtime value;
    lasting_runtime();
    ~lasting_runtime();
};
[[gnu::visibility("hidden")]] extern lasting_runtime the_runtime;
inline runtime& state() { return the_runtime.value; }

/* The runtime must be started and not shut down; bad_input otherwise. */
void require_running();

}  // namespace wgs

#endif
