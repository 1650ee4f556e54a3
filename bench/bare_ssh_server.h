/*
** The floor of the SSH rows: libssh's server side with nothing behind it,
** on a thread of the bench, one connection at a time. It takes any
** password at once, opens the shell a caller asks for, shows "> ", and
** answers each line (ended by CR, as a terminal's Enter) with a set number of bytes ending in "> ". The same
** client code calls it and the live host, so the two differ by the host's
** work alone.
*/
#ifndef QUELLAN_BENCH_BARE_SSH_SERVER_H
#define QUELLAN_BENCH_BARE_SSH_SERVER_H

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include <libssh/libssh.h>
#include <libssh/server.h>

namespace qbench {

class bare_ssh_server {
public:
    /* On 127.0.0.1, any free port, with the live host's own key files. */
    explicit bare_ssh_server(const std::vector<std::filesystem::path>& host_keys);
    ~bare_ssh_server();
    bare_ssh_server(const bare_ssh_server&) = delete;
    bare_ssh_server& operator=(const bare_ssh_server&) = delete;

    int port() const { return port_; }
    /* The size of each answer from now on, its "> " included (at least 2). */
    void answer_with(size_t bytes) { answer_ = bytes; }

private:
    void serve();
    void converse(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<size_t> answer_ = 2;
    ssh_bind bind_ = nullptr;
    std::thread thread_;
};

}  // namespace qbench

#endif
