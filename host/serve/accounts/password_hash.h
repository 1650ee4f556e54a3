/*
** Password hashes: libsodium's Argon2id hash strings ("$argon2id$..."), at
** the interactive limits. Every hash the host makes uses these limits, and
** so does the stand-in hash that unknown user-IDs are checked against, so
** that every check costs the same.
*/
#ifndef WGSERVER_PASSWORD_HASH_H
#define WGSERVER_PASSWORD_HASH_H

#include <string>
#include <string_view>

#include "serve/accounts/secret_text.h"

namespace wgs {

/* A salted hash string of the password. bad_input for an empty password or
** one longer than secret_text::capacity; std::runtime_error when libsodium
** cannot get the memory. */
std::string hash_password(const secret_text& password);

/* An Argon2id hash string as hash_password makes (its form only). */
bool is_password_hash(std::string_view text);

/* Whether the password matches the hash; false for a malformed hash. Takes
** as long as one hashing: call it off the host thread (password_checker). */
bool password_matches(const std::string& hash, const secret_text& password);

}  // namespace wgs

#endif
