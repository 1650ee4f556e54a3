/*
 * Makes and checks Argon2id hash strings through libsodium, starting the library first in both
 * directions. The string carries its own salt and limits, so checking needs nothing but the string
 * and the password.
 */
#include "serve/accounts/password_hash.h"

#include <stdexcept>

#include <fmt/format.h>
#include <sodium.h>

#include "runtime/host_runtime.h"

namespace wgs {

namespace {

void start_sodium() {
    // Calling it again, from whatever thread, does no harm: libsodium then returns 1, and just a
    // negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
}

}  // namespace

std::string hash_password(const secret_text& password) {
    if (password.empty())
        throw bad_input("an empty password is refused");
    if (!password.fits())
        throw bad_input(fmt::format("a password of at most {} bytes is taken", secret_text::capacity));
    start_sodium();
    char hash[crypto_pwhash_argon2id_STRBYTES];
    if (crypto_pwhash_argon2id_str(hash, password.view().data(), password.size(),
                                   crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE,
                                   crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("not enough memory to hash a password");
    return hash;
}

bool is_password_hash(std::string_view text) {
    // The constant counts the ending zero byte, which the text's size does not, hence less than
    // and not equal.
    return text.starts_with(crypto_pwhash_argon2id_STRPREFIX) &&
           text.size() < crypto_pwhash_argon2id_STRBYTES;
}

bool password_matches(const std::string& hash, const secret_text& password) {
    start_sodium();
    // A string of another form is turned down here without the cost of a hashing.
    return is_password_hash(hash) &&
           crypto_pwhash_argon2id_str_verify(hash.c_str(), password.view().data(), password.size()) == 0;
}

}  // namespace wgs
