/*
** The public keys a sysop gives an account, read as the key tools write
** them (a *.pub file: "TYPE BASE64 COMMENT", one key a line; blank lines
** and '#' lines are skipped), and the key a caller offers, in the same
** words, so that the two compare as text.
**
** Only the types the SSH lines accept are taken: Ed25519, ECDSA on the
** NIST curves and RSA (signed with SHA-2 at log-on). Options before the
** type, as in an authorized_keys line, are refused: a key here means
** only "this account".
*/
#ifndef WGSERVER_PUBLIC_KEY_FILE_H
#define WGSERVER_PUBLIC_KEY_FILE_H

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/accounts/account_store.h"

struct ssh_key_struct;

namespace wgs {

/* Every key of the file, at least one; bad_input "FILE: ..." or
** "FILE: line N: ..." for anything else, the first fault only. */
std::vector<ssh_public_key> public_keys_of_file(const std::filesystem::path& file);

/* One line: bad_input "expected ..., found ..." unless it is a key. */
ssh_public_key public_key_of_line(std::string_view line);

/* "TYPE BASE64" of a key as a caller's client offers it, as
** account_store::log_on_keys() gives them; none when it cannot be told. */
std::optional<std::string> offered_key_text(ssh_key_struct* key);

/* "SHA256:..." as the key tools print it; none when it cannot be taken. */
std::optional<std::string> sha256_fingerprint(ssh_key_struct* key);

}  // namespace wgs

#endif
