#include "serve/ssh/ssh_server.h"

#include <malloc.h>

#include <fmt/format.h>
#include <libssh/server.h>

#include "runtime/host_runtime.h"
#include "serve/ssh/host_keys.h"
#include "serve/ssh/ssh_wire.h"

namespace wgs {

namespace {

/* The library's own choices, less what current clients no longer offer by
** default: no SHA-1 key exchange or host-key signatures, no CBC ciphers. */
constexpr const char* key_exchanges =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521,"
    "diffie-hellman-group18-sha512,diffie-hellman-group16-sha512";
constexpr const char* ciphers =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes128-gcm@openssh.com,aes256-ctr,aes192-ctr,aes128-ctr";
constexpr const char* macs =
    "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512";
constexpr const char* host_key_algorithms =
    "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521";
constexpr const char* user_key_types =
    "ssh-ed25519,ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,rsa-sha2-512,rsa-sha2-256";

}  // namespace

ssh_server::ssh_server(asio::io_context& io, const std::vector<std::filesystem::path>& host_keys, int logon_seconds)
    : io_(io), bind_(nullptr, &ssh_bind_free), logon_seconds_(logon_seconds) {
    /* A thread of its own for each connection would take an allocator arena
    ** of its own, up to eight a core, and what the calls that came and went
    ** freed would stay in them between the held ones: a board with many
    ** callers on grew by tens of KiB a call. The threads only move bytes;
    ** two arenas serve them and the host. */
    mallopt(M_ARENA_MAX, 2);
    for (const auto& file : host_keys) check_host_key_file(file);
    bind_.reset(ssh_bind_new());
    if (!bind_) throw std::bad_alloc();
    const auto set = [this](ssh_bind_options_e what, const char* value, const std::string& about) {
        if (ssh_bind_options_set(bind_.get(), what, value) != SSH_OK)
            throw bad_input(fmt::format("{}: {}", about, ssh_get_error(bind_.get())));
    };
    /* No ~/.ssh or /etc configuration of the library's own: the board's choices only. */
    const bool no = false;
    ssh_bind_options_set(bind_.get(), SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
    for (const auto& file : host_keys) set(SSH_BIND_OPTIONS_HOSTKEY, file.c_str(), file.string());
    set(SSH_BIND_OPTIONS_KEY_EXCHANGE, key_exchanges, "ssh key exchanges");
    set(SSH_BIND_OPTIONS_CIPHERS_C_S, ciphers, "ssh ciphers");
    set(SSH_BIND_OPTIONS_CIPHERS_S_C, ciphers, "ssh ciphers");
    set(SSH_BIND_OPTIONS_HMAC_C_S, macs, "ssh MACs");
    set(SSH_BIND_OPTIONS_HMAC_S_C, macs, "ssh MACs");
    set(SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, host_key_algorithms, "ssh host key algorithms");
    set(SSH_BIND_OPTIONS_PUBKEY_ACCEPTED_KEY_TYPES, user_key_types, "ssh public key types");
}

ssh_server::~ssh_server() {
    for (auto& [_, running] : running_) running.first->cut_off();
    for (auto& [_, running] : running_)
        if (running.second.joinable()) running.second.join();
    running_.clear();
}

std::shared_ptr<ssh_wire> ssh_server::wire(asio::ip::tcp::socket socket) {
    return std::make_shared<ssh_wire>(*this, std::move(socket));
}

void ssh_server::run(std::shared_ptr<ssh_wire> wire) {
    const ssh_wire* key = wire.get();
    std::thread t([w = wire.get()] { w->run(); });
    running_.emplace(key, std::pair{std::move(wire), std::move(t)});
}

void ssh_server::finished(const ssh_wire* wire) {
    const auto it = running_.find(wire);
    if (it == running_.end()) return;
    it->second.second.join();
    running_.erase(it);
}

}  // namespace wgs
