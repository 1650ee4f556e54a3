#include "serve/ssh/public_key_file.h"

#include <algorithm>
#include <array>
#include <memory>

#include <sys/stat.h>

#include <fmt/format.h>
#include <libssh/libssh.h>

#include "common/visible_text.h"
#include "runtime/host_runtime.h"

namespace wgs {

namespace {

constexpr std::array<std::string_view, 5> taken_types = {"ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
                                                         "ecdsa-sha2-nistp521", "ssh-rsa"};
/* Far more than any key file; a larger one is no key file. */
constexpr off_t largest_file = 64 * 1024;
constexpr size_t longest_shown = 40;

using key_ptr = std::unique_ptr<ssh_key_struct, decltype(&ssh_key_free)>;

std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = 0;;) {
        at = line.find_first_not_of(" \t", at);
        if (at == std::string_view::npos) return words;
        const size_t end = std::min(line.find_first_of(" \t", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

bool taken(std::string_view type) {
    return std::find(taken_types.begin(), taken_types.end(), type) != taken_types.end();
}

/* A key type of the protocol's, whether or not the board takes it. */
bool key_type_name(std::string_view word) {
    return taken(word) || word == "ssh-dss" || ssh_key_type_from_name(std::string(word).c_str()) != SSH_KEYTYPE_UNKNOWN;
}

std::string shown(std::string_view text) {
    const std::string cut = text.size() > longest_shown ? std::string(text.substr(0, longest_shown)) + "..."
                                                         : std::string(text);
    return fmt::format("\"{}\"", visible(cut));
}

std::string rest_after(std::string_view line, std::string_view word) {
    const size_t from = size_t(word.data() + word.size() - line.data());
    const std::string_view rest = line.substr(from);
    const size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const size_t end = rest.find_last_not_of(" \t");
    return std::string(rest.substr(start, end - start + 1));
}

}  // namespace

std::optional<std::string> sha256_fingerprint(ssh_key_struct* key) {
    unsigned char* hash = nullptr;
    size_t size = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &size) != 0) return std::nullopt;
    char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, size);
    ssh_clean_pubkey_hash(&hash);
    if (!text) return std::nullopt;
    std::string print(text);
    ssh_string_free_char(text);
    return print;
}

std::optional<std::string> offered_key_text(ssh_key_struct* key) {
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK || !base64) return std::nullopt;
    std::string text = fmt::format("{} {}", ssh_key_type_to_char(ssh_key_type(key)), base64);
    ssh_string_free_char(base64);
    return text;
}

ssh_public_key public_key_of_line(std::string_view line) {
    const auto words = words_of(line);
    const std::string expected = fmt::format("expected a public key \"TYPE BASE64 COMMENT\" with TYPE {}",
                                             fmt::join(taken_types, ", "));
    if (line.starts_with("-----BEGIN"))
        throw bad_input("expected a public key, found a private key; give the .pub file beside it");
    if (words.empty()) throw bad_input(fmt::format("{}, found nothing", expected));
    const std::string_view type = words[0];
    if (!key_type_name(type)) {
        if (std::any_of(words.begin() + 1, words.end(), key_type_name))
            throw bad_input(fmt::format("expected the key's type first, found {} before it; an account's key takes "
                                        "no options",
                                        shown(type)));
        throw bad_input(fmt::format("{}, found {}", expected, shown(type)));
    }
    if (!taken(type))
        throw bad_input(fmt::format("expected an Ed25519, ECDSA or RSA key, found a key of type {}, which SSH lines "
                                    "do not take",
                                    shown(type)));
    if (words.size() < 2) throw bad_input(fmt::format("expected the key in base64 after {}, found nothing", type));
    ssh_key imported = nullptr;
    const std::string base64(words[1]);
    const bool read = ssh_pki_import_pubkey_base64(base64.c_str(), ssh_key_type_from_name(std::string(type).c_str()),
                                                   &imported) == SSH_OK &&
                      imported;
    const key_ptr key(imported, &ssh_key_free);
    if (!read || ssh_key_type_to_char(ssh_key_type(key.get())) != type)
        throw bad_input(fmt::format("expected the key in base64 after {}, found {}", type, shown(base64)));
    const auto as_offered = offered_key_text(key.get());
    const auto fingerprint = sha256_fingerprint(key.get());
    if (!as_offered || !fingerprint)
        throw bad_input(fmt::format("expected the key in base64 after {}, found {}", type, shown(base64)));
    return {std::string(type), as_offered->substr(type.size() + 1), *fingerprint, rest_after(line, words[1])};
}

std::vector<ssh_public_key> public_keys_of_file(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_size > largest_file))
        throw bad_input(fmt::format("{}: expected a public-key file, found {}", file.string(),
                                    S_ISREG(st.st_mode) ? "one far too long" : "no plain file"));
    const std::string text = read_file(file);
    std::vector<ssh_public_key> keys;
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        try {
            keys.push_back(public_key_of_line(line));
        } catch (const bad_input& e) {
            throw bad_input(fmt::format("{}: line {}: {}", file.string(), number, e.what()));
        }
    }
    if (keys.empty()) throw bad_input(fmt::format("{}: expected a public key, found none", file.string()));
    return keys;
}

}  // namespace wgs
