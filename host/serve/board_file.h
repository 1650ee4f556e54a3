/*
** The live host's board file (TOML): the lines, the clock, the hunt groups
** that answer calls, the option overrides and the security limits. Reading
** checks everything, so a bad file opens no line.
*/
#ifndef WGSERVER_BOARD_FILE_H
#define WGSERVER_BOARD_FILE_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/host_runtime.h"
#include "serve/caller_address.h"

namespace wgs {

enum class line_protocol { telnet, ssh };

struct listen_group {
    std::string host;                 /* an IP address, as written */
    uint16_t port;                    /* 0: any free one */
    std::vector<uint16_t> channels;   /* answered lowest free number first */
    std::string where;                /* "board.toml:12", its address's line */
    line_protocol protocol = line_protocol::telnet;
};

/* Wall-clock limits that keep one caller from holding up the others. */
struct security_limits {
    int logon_seconds = 120;          /* from the call to a finished log-on */
    int failures = 3;                 /* wrong user-ID or password, then hung up */
    int idle_seconds = 1800;          /* on-line without a byte from the caller */
    int most_logging_on = 16;         /* calls not yet logged on, over every group */
    int line_bytes = 128;             /* an input line is cut after this */
    int output_bytes = 65536;         /* unsent to a caller, then he is dropped */
    int flood_bytes = 8192;           /* from a caller in one wall second, then he is dropped */
    int most_logging_on_per_address = 4;  /* of most_logging_on, from one caller (caller_address.h) */
    int penalty_failures = 10;        /* failed log-ons of one caller within penalty_window... */
    int penalty_window = 600;
    int penalty_seconds = 900;        /* ...refuse his calls this long */
    std::vector<address_range> exempt_addresses = loopback_ranges();   /* neither penalised nor capped */
    bool operator==(const security_limits&) const = default;
};

/* The sysop's status page. Off the loopback addresses it is never served
** without a token, so there the board file must name a token file. */
struct http_page {
    std::string host;                 /* an IP address, as written */
    uint16_t port;                    /* 0: any free one */
    std::optional<std::filesystem::path> token_file;
    std::string where;                /* "board.toml:20", its address's line */
};

struct board_config {
    std::string label;                /* the file as messages name it */
    std::vector<uint16_t> channels;
    std::optional<int> daily_at;      /* seconds after midnight */
    std::optional<clock_seconds> clock;
    int rate = 1;                     /* board seconds per wall second */
    std::vector<listen_group> listens;
    std::optional<std::filesystem::path> option_file;
    std::vector<option_override> option_overrides;
    std::vector<std::string> modules{"QUELLANS"};
    security_limits limits;
    std::optional<http_page> http;
    /* The SSH lines' host keys; none named: the data directory's own. */
    std::vector<std::filesystem::path> host_keys;
};

/* bad_input naming the file, the line and the key. */
board_config read_board_file(const std::filesystem::path& file);

/* "127.0.0.1:2323", "[::1]:0"; nothing when it is not an IP address and a port. */
std::optional<std::pair<std::string, uint16_t>> host_and_port_of(std::string_view address);

}  // namespace wgs

#endif
