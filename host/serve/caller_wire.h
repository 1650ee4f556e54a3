/*
** The connection under a call, as the session sees it: a plain TCP socket
** for a telnet line, an SSH connection for an SSH line. Every handler runs
** on the host thread. A wire that authenticates the caller itself (SSH)
** hands each log-on try (a password, a public key) to the session, which
** checks it as it checks a telnet caller's password and answers.
*/
#ifndef WGSERVER_CALLER_WIRE_H
#define WGSERVER_CALLER_WIRE_H

#include <cstddef>
#include <functional>
#include <string>

#include <asio/ip/tcp.hpp>

#include "serve/accounts/secret_text.h"

namespace wgs {

class caller_wire {
public:
    using answer = std::function<void(bool accepted)>;
    struct handlers {
        std::function<void(const char*, size_t)> bytes;   /* what the caller sent */
        std::function<void()> closed;                     /* the caller or the network ended it */
        std::function<void()> broken;                     /* ended, as the caller's bytes broke the protocol */
        std::function<void(std::string user_id, secret_text password, answer)> password;
        std::function<void(std::string what)> refused;     /* the caller asked for more than a line: exec, forwarding */
        /* An SSH public key ("TYPE BASE64") offered with its signature, or
        ** only asked about (`signed_try` false): accepted when the account
        ** may log on with it. */
        std::function<void(std::string user_id, std::string offered_key, bool signed_try, answer)> public_key;
    };
    virtual ~caller_wire() = default;

    /* The caller's end as it was when the call came (0.0.0.0:0 when he was already gone). */
    virtual asio::ip::tcp::endpoint remote() const = 0;
    /* The host's descriptors the connection holds, counted against its limit. */
    virtual size_t descriptors() const { return 1; }
    /* Whether the caller logs on before the line's prompt can reach him. */
    virtual bool authenticates() const = 0;
    /* Whether the caller's client leaves echoing to the host (an SSH terminal). */
    virtual bool has_terminal() const { return false; }
    /* Starts taking the caller's bytes (and log-on tries). */
    virtual void start(handlers h) = 0;
    /* done(false): the bytes could not go. One write at a time; the bytes
    ** stay as they are until done runs. */
    virtual void write(const std::string& bytes, std::function<void(bool)> done) = 0;
    /* Ends the connection; no handler runs after it. */
    virtual void close() = 0;
};

}  // namespace wgs

#endif
