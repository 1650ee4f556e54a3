/*
** The services of the multi-line host as a module sees them.
**
** This is the whole of what a module may use of the host: every routine and
** every host variable below is implemented by the host runtime (libwgserver),
** and a module library links against it. Nothing else of the host is visible
** to a module.
**
** Conventions: texts are zero-terminated; a yes/no result is non-zero for
** yes; records and handles belong to the host. Message and audit arguments
** are typed (integers and texts) and are checked against the format by the
** host, so a wrong conversion in a sysop's message text is shown as written
** instead of being undefined behaviour.
*/
#ifndef HOST_SERVICES_H
#define HOST_SERVICES_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

#define HOST_API __attribute__((visibility("default")))

/* ---- Records the host owns and modules read ---------------------------- */

/* A channel's on-line state. The host keeps one per channel index. */
struct channel_record {
    uint8_t host_private[16];
    uint16_t status;          /* 0 free, 1 answering, 2 on-line, 6 in a program */
    uint8_t host_private2[12];
    int16_t weight;           /* minutes on-line, unless pinned; 0 when free */
};
static_assert(offsetof(channel_record, status) == 16);
static_assert(offsetof(channel_record, weight) == 30);
static_assert(sizeof(channel_record) == 32);

/* A user's account as stored in the host's account file (302 bytes). */
struct account_record {
    char user_id[30];         /* key 0: zero-terminated, at most 29 characters */
    char keys[190];           /* the keys he holds, comma-separated */
    uint16_t account_flags;   /* bit 0: his events are not counted */
    uint32_t flags;           /* his 32-bit flag word */
    uint8_t host_private[76];
} __attribute__((packed));
static_assert(offsetof(account_record, user_id) == 0);
static_assert(offsetof(account_record, keys) == 30);
static_assert(offsetof(account_record, account_flags) == 220);
static_assert(offsetof(account_record, flags) == 222);
static_assert(sizeof(account_record) == 302);

/* Flag word bits the host gives meaning to. */
#define FLAG_SELF_DISCONNECT 0x00800000u /* module sends a refusal itself and hangs up */
#define FLAG_GATEWAY         0x01000000u /* arrived through the network gateway */

/* ---- Module descriptor -------------------------------------------------- */

typedef int16_t (*slot_routine)(void);   /* slots 1..3 */
typedef void (*void_routine)(void);      /* slots 4..9, hooks, timers */
typedef int16_t (*vector_routine)(int16_t channel_index, int16_t channel_number);

struct module_descriptor {
    char display_name[25];
    slot_routine slot1;       /* log-on */
    slot_routine slot2;
    slot_routine slot3;
    void_routine slot4;
    void_routine slot5;
    void_routine slot6;       /* departure */
    void_routine slot7;       /* daily call */
    void_routine slot8;
    void_routine slot9;       /* shutdown */
};

/* Opaque handles. */
struct config_file;
struct data_file;
struct text_stream;

/* ---- Typed arguments of messages, audit entries and stream writes ------ */

struct format_arg {
    enum kind_t : uint8_t { integer, text } kind;
    bool is_signed;
    int64_t number;
    const char* str;
};

template <class T>
inline format_arg make_format_arg(T v) {
    if constexpr (std::is_same_v<std::decay_t<T>, char*> ||
                  std::is_same_v<std::decay_t<T>, const char*>) {
        return format_arg{format_arg::text, false, 0, v};
    } else {
        static_assert(std::is_integral_v<T>, "message arguments are integers or texts");
        return format_arg{format_arg::integer, std::is_signed_v<T>, static_cast<int64_t>(v), nullptr};
    }
}

/* The checked entry points the templates below lead to. */
HOST_API void compose_message_args(int16_t n, const format_arg* args, size_t count);
HOST_API void relay_message_args(int16_t n, const format_arg* args, size_t count);
HOST_API void audit_entry_args(const char* title, const char* detail_format,
                               const format_arg* args, size_t count);
HOST_API void print_to_stream_args(text_stream* stream, const char* format,
                                   const format_arg* args, size_t count);

/* ---- Options and messages ---------------------------------------------- */

HOST_API const char* module_title(const char* description_file);
HOST_API void host_register(module_descriptor* descriptor);
HOST_API config_file* open_config(const char* file_name);
HOST_API void close_config(config_file* handle);
/* The readers read the option/message file opened last. */
HOST_API const char* option_text(int16_t n);
HOST_API int32_t option_number(int16_t n, int32_t lo, int32_t hi);
HOST_API int32_t option_channel(int16_t n, int32_t lo, int32_t hi);
HOST_API int16_t option_yes_no(int16_t n);
HOST_API uint16_t decode_time(const char* time_text);
HOST_API void select_config(config_file* handle);
HOST_API void restore_config(void);

template <class... A>
inline void compose_message(int16_t n, A... args) {
    const format_arg packed[] = {format_arg{}, make_format_arg(args)...};
    compose_message_args(n, packed + 1, sizeof...(A));
}
template <class... A>
inline void relay_message(int16_t n, A... args) {
    const format_arg packed[] = {format_arg{}, make_format_arg(args)...};
    relay_message_args(n, packed + 1, sizeof...(A));
}

/* ---- Output and audit --------------------------------------------------- */

HOST_API void append_output(const char* text);
HOST_API void send_output_to_other(void);

template <class... A>
inline void audit_entry(const char* title, const char* detail_format, A... args) {
    const format_arg packed[] = {format_arg{}, make_format_arg(args)...};
    audit_entry_args(title, detail_format, packed + 1, sizeof...(A));
}

/* ---- Timers, hooks, log-on vector -------------------------------------- */

HOST_API void schedule_once(int32_t seconds, void_routine routine);
HOST_API void add_logon_hook(void_routine hook);
HOST_API void add_logoff_hook(void_routine hook);
HOST_API extern vector_routine logon_vector;
HOST_API int16_t host_default_routine(void);

/* ---- Channels, users, keys ---------------------------------------------- */

HOST_API extern int16_t channel_count;
HOST_API extern uint16_t* channel_numbers;
HOST_API channel_record* channel_record_of(int16_t index);
HOST_API account_record* account_of(int16_t index);

HOST_API extern int16_t other_channel;
HOST_API extern channel_record* other_channel_record;
HOST_API extern account_record* other_account;

HOST_API extern int16_t current_channel;   /* -1 while no user is served */
HOST_API extern account_record* current_account;
HOST_API extern uint32_t current_flags;

HOST_API int16_t is_user_id_start(int c);
HOST_API int16_t other_holds_key(const char* key);
HOST_API int16_t current_holds_key(const char* key);
HOST_API int16_t user_holds_key(const char* user_id, const char* key);
HOST_API int16_t find_online(const char* user_id, int16_t set_other);
HOST_API int16_t same_user_id(const char* a, const char* b);
HOST_API void hang_up(int16_t channel_index);

/* ---- Keyed data files ---------------------------------------------------- */

#define READ_EQUAL 5   /* read_by_key: the record whose key equals the given one */

HOST_API data_file* open_data_file(const char* file_name, int16_t record_length, int16_t zero);
HOST_API void use_data_file(data_file* handle);
HOST_API void restore_data_file(void);
HOST_API int16_t read_by_key(void* buffer, const char* key, int16_t key_number,
                             int16_t mode, int16_t lock);
HOST_API int16_t insert_record(const void* record);
HOST_API int16_t delete_record(void);
HOST_API extern data_file* accounts_file;

/* ---- Date and time ------------------------------------------------------- */

HOST_API uint16_t today(void);
HOST_API uint16_t now(void);
HOST_API const char* date_text(uint16_t packed_date);   /* "MM/DD/YY" */
HOST_API const char* time_text(uint16_t packed_time);   /* "HH:MM:SS" */

/* ---- Text files ---------------------------------------------------------- */

HOST_API char* full_file_name(int16_t mode, const char* name, char* buffer, size_t size);
HOST_API text_stream* open_stream(const char* name, const char* mode);
HOST_API void close_stream(text_stream* stream);

template <class... A>
inline void print_to_stream(text_stream* stream, const char* format, A... args) {
    const format_arg packed[] = {format_arg{}, make_format_arg(args)...};
    print_to_stream_args(stream, format, packed + 1, sizeof...(A));
}

#endif
