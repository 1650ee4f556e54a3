/*
** Public-key files as the key tools write them: every key of the file in
** its order, with its fingerprint as `ssh-keygen -l` prints it and its
** comment; anything else refused in one line naming the file and line.
** The keys are fixtures made once by ssh-keygen, their fingerprints the
** ones it printed for them.
*/
#include <gtest/gtest.h>

#include "runtime/host_runtime.h"
#include "serve/ssh/public_key_file.h"
#include "tests/module/support/scratch_dir.h"

namespace wgs {
namespace {

constexpr const char* ed25519 = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIChgRaBUPPRZDloEfHVULStKih6FqeC6wRlP7ILCFEF7";
constexpr const char* ed25519_print = "SHA256:NYDtcrzkcuFr7pNEWi/efkMc7gbjVI6Oq5u3Mvd/kgc";
constexpr const char* ecdsa384 =
    "ecdsa-sha2-nistp384 AAAAE2VjZHNhLXNoYTItbmlzdHAzODQAAAAIbmlzdHAzODQAAABhBFUF56dLsIrFIqAa218ov64KbuPAdqaCGW9s6km/"
    "dOUkhrt0HgdZGWvE8PNKigEIl8m5ijIiuaq+xV/n6n28Hbf5pxlX9F6xqoDtgoq7hZJuBGUeAPLtAaIUueMbKNCXhQ==";
constexpr const char* ecdsa384_print = "SHA256:lEagwsk/gAeGV7+VRJpI33dE6GrdvQgzzyxljqLRLgc";

std::string refusal_of(const std::filesystem::path& file) {
    try {
        public_keys_of_file(file);
    } catch (const bad_input& e) {
        return e.what();
    }
    return "(no bad input)";
}

TEST(PublicKeyFile, TakesEveryKeyOfTheFileInOrderWithItsFingerprintAndComment) {
    qtest::scratch_dir dir;
    const auto file = dir.path() / "keys.pub";
    /* As an editor on another system may leave it: CR LF, blanks, a note. */
    qtest::write_file(file, std::string("# Anna's keys\r\n\r\n") + ed25519 + "  anna@home  laptop \r\n\t" + ecdsa384 +
                                "\n");
    const auto keys = public_keys_of_file(file);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].type, "ssh-ed25519");
    EXPECT_EQ(keys[0].type + " " + keys[0].base64, ed25519);
    EXPECT_EQ(keys[0].fingerprint, ed25519_print);
    EXPECT_EQ(keys[0].comment, "anna@home  laptop");
    EXPECT_EQ(keys[1].type + " " + keys[1].base64, ecdsa384);
    EXPECT_EQ(keys[1].fingerprint, ecdsa384_print);
    EXPECT_EQ(keys[1].comment, "");
}

TEST(PublicKeyFile, RefusesAnythingButKeysInOneLineNamingTheFileAndLine) {
    const std::string blob = std::string(ed25519).substr(12);
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"a private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n", "line 1: "
         "expected a public key, found a private key"},
        {"options first", std::string("no-pty,command=\"who\" ") + ed25519 + "\n", "line 1: expected the key's "
         "type first, found \"no-pty,command=\"who\"\" before it"},
        {"a DSA key", "ssh-dss AAAAB3NzaC1kc3MAAACBAP\n", "type \"ssh-dss\", which SSH lines do not take"},
        {"a certificate", "ssh-ed25519-cert-v01@openssh.com AAAAIHNzaC1lZDI1NTE5LWNlcnQ\n",
         "which SSH lines do not take"},
        {"a type and no key", "ssh-ed25519\n", "expected the key in base64 after ssh-ed25519, found nothing"},
        {"a key cut short", "ssh-ed25519 " + blob.substr(0, 30) + "\n", "expected the key in base64 after"},
        {"a key under another type's name", "ecdsa-sha2-nistp256 " + blob + "\n", "expected the key in base64 after "
         "ecdsa-sha2-nistp256"},
        {"a bad second line", std::string(ed25519) + "\nhello world\n", "line 2: expected a public key \"TYPE "
         "BASE64 COMMENT\""},
        {"nothing but notes", "# none yet\n\n", "expected a public key, found none"},
        {"bytes", std::string("\x01\xff\x00zz", 5), "line 1: expected a public key \"TYPE BASE64 COMMENT\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qtest::scratch_dir dir;
        const auto file = dir.path() / "key.pub";
        qtest::write_file(file, c.text);
        const std::string message = refusal_of(file);
        EXPECT_EQ(message.rfind(file.string() + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(PublicKeyFile, RefusesWhatIsNoPlainFileOfAKeysSize) {
    qtest::scratch_dir dir;
    qtest::write_file(dir.path() / "huge.pub", std::string(ed25519) + "\n" + std::string(70000, '#'));
    EXPECT_NE(refusal_of(dir.path() / "huge.pub").find("found one far too long"), std::string::npos);
    EXPECT_NE(refusal_of(dir.path()).find("found no plain file"), std::string::npos);
    EXPECT_NE(refusal_of(dir.path() / "missing.pub").find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace wgs
