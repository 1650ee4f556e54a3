/*
** The live host's SSH lines under load, as the telnet rows (live_run.h)
** but every caller on libssh's client side, each figure beside a floor of
** the same run: a log-on beside one handshake with a bare libssh server
** plus one password verification alone, a command at the prompt beside a
** round trip of the same bytes over a bare server's channel.
*/
#ifndef QUELLAN_BENCH_SSH_LIVE_RUN_H
#define QUELLAN_BENCH_SSH_LIVE_RUN_H

#include <string>

namespace qbench {

struct ssh_live_figures {
    bool ran = false;
    std::string why_not;
    int busy_lines = 0;
    double logon_p99_ns = 0;        /* the call to the prompt shown, with busy_lines on-line */
    double handshake_ns = 0;        /* the same with the bare server (median) */
    double handshake_p99_ns = 0;
    double verify_ns = 0;           /* one Argon2id verification, alone (median) */
    double verify_p99_ns = 0;
    double command_ns = 0;          /* `time` at the prompt to the next prompt (median) */
    double command_p99_ns = 0;
    double bare_channel_ns = 0;     /* the same bytes each way on the bare server's channel (median) */
    double bytes_per_line = 0;      /* the host's resident memory, on-line callers against none, per caller */
    double threads_per_line = 0;      /* the host's threads with every caller on, less before, over the callers */
    int threads_left = 0;           /* more than before the timed log-ons, once each said bye */
    double bytes_kept_per_logon = 0; /* the host's resident memory after them less before, over them */
};

ssh_live_figures run_ssh_live(int busy_lines);

}  // namespace qbench

#endif
