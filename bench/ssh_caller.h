/*
** A caller over SSH, on libssh's client side: blocking, on loopback, with
** a terminal as an interactive client asks for one. The host key is not
** checked: the bench started the host it calls.
*/
#ifndef QUELLAN_BENCH_SSH_CALLER_H
#define QUELLAN_BENCH_SSH_CALLER_H

#include <string>
#include <string_view>

#include <libssh/libssh.h>

namespace qbench {

class ssh_caller {
public:
    /* Through the key exchange and the password to an open shell; throws. */
    ssh_caller(int port, const std::string& user_id, const std::string& password);
    ~ssh_caller();
    ssh_caller(const ssh_caller&) = delete;
    ssh_caller& operator=(const ssh_caller&) = delete;

    void say(std::string_view text);
    /* Everything up to and including `text`. */
    std::string await(std::string_view text);
    /* Whether the far end closes the channel within a few seconds. */
    bool hung_up();

private:
    void end();

    ssh_session session_ = nullptr;
    ssh_channel channel_ = nullptr;
    std::string seen_;
};

}  // namespace qbench

#endif
