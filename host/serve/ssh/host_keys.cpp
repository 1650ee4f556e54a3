#include "serve/ssh/host_keys.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include <fmt/format.h>
#include <libssh/libssh.h>

#include "runtime/file_modes.h"
#include "runtime/host_runtime.h"
#include "serve/ssh/public_key_file.h"

namespace wgs {

namespace {

struct key_kind {
    const char* file;
    ssh_keytypes_e type;
};
constexpr key_kind default_kinds[] = {{"ssh_host_ed25519_key", SSH_KEYTYPE_ED25519},
                                      {"ssh_host_ecdsa_key", SSH_KEYTYPE_ECDSA_P256}};

using key_ptr = std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)>;

key_ptr read_private_key(const std::filesystem::path& file) {
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_file(file.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK || !key)
        throw bad_input(fmt::format("{}: expected an SSH private key (Ed25519 or ECDSA), found none", file.string()));
    key_ptr held(key, &ssh_key_free);
    const auto type = ssh_key_type(key);
    if (type != SSH_KEYTYPE_ED25519 && type != SSH_KEYTYPE_ECDSA_P256 && type != SSH_KEYTYPE_ECDSA_P384 &&
        type != SSH_KEYTYPE_ECDSA_P521)
        throw bad_input(fmt::format("{}: expected an Ed25519 or ECDSA host key, found {}", file.string(),
                                    ssh_key_type_to_char(type)));
    return held;
}

void make_key(const std::filesystem::path& file, ssh_keytypes_e type) {
    ssh_key made = nullptr;
    if (ssh_pki_generate(type, type == SSH_KEYTYPE_ECDSA_P256 ? 256 : 0, &made) != SSH_OK || !made)
        throw bad_input(fmt::format("{}: cannot make a host key", file.string()));
    const key_ptr key(made, &ssh_key_free);
    char* text = nullptr;
    if (ssh_pki_export_privkey_base64(key.get(), nullptr, nullptr, nullptr, &text) != SSH_OK || !text)
        throw bad_input(fmt::format("{}: cannot make a host key", file.string()));
    const std::string pem(text);
    ssh_string_free_char(text);
    /* Written beside, then renamed: a key file is whole or absent. */
    if (const auto why = replace_whole_file(file, pem, secret_file_mode))
        throw bad_input(fmt::format("{}: cannot write the host key: {}", file.string(), *why));
}

const char* kind_name(ssh_keytypes_e type) {
    switch (type) {
    case SSH_KEYTYPE_ED25519: return "ED25519";
    case SSH_KEYTYPE_ECDSA_P256:
    case SSH_KEYTYPE_ECDSA_P384:
    default: return "ECDSA";
    }
}

}  // namespace

std::vector<std::filesystem::path> default_host_key_files(const std::filesystem::path& data_dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& k : default_kinds) files.push_back(data_dir / k.file);
    return files;
}

void make_missing_host_keys(const std::filesystem::path& data_dir) {
    for (const auto& k : default_kinds) {
        const auto file = data_dir / k.file;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) make_key(file, k.type);
    }
}

void check_host_key_file(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw bad_input(fmt::format("{}: cannot read the host key: {}", file.string(), std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) throw bad_input(fmt::format("{}: expected a host key file, found no file", file.string()));
    if (st.st_mode & 077)
        throw bad_input(fmt::format("{}: the host key grants access to group or others (mode {:04o}); "
                                    "chmod 600 it",
                                    file.string(), st.st_mode & 07777));
    read_private_key(file);
}

std::string host_key_fingerprint(const std::filesystem::path& file) {
    check_host_key_file(file);
    const key_ptr key = read_private_key(file);
    const ssh_keytypes_e type = ssh_key_type(key.get());
    const auto print = sha256_fingerprint(key.get());
    if (!print) throw bad_input(fmt::format("{}: cannot take the key's fingerprint", file.string()));
    const int bits = type == SSH_KEYTYPE_ECDSA_P384 ? 384 : type == SSH_KEYTYPE_ECDSA_P521 ? 521 : 256;
    return fmt::format("{} {} {} ({})", bits, *print, file.string(), kind_name(type));
}

}  // namespace wgs
