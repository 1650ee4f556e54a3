/*
** Passwords in memory and as read for `account password`.
*/
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "runtime/host_runtime.h"
#include "serve/accounts/new_password.h"
#include "serve/accounts/secret_text.h"

namespace wgs {
namespace {

// The moved-from text must be wiped, not just marked empty. Its view still points at its own
// buffer, so the 7 bytes that held "hunter2" can be read back and must all be zero.
TEST(SecretText, AMoveLeavesNothingBehind) {
    secret_text a("hunter2");
    secret_text b(std::move(a));
    EXPECT_EQ(b.view(), "hunter2");
    EXPECT_TRUE(a.empty());   // NOLINT: the moved-from state is what is tested
    const char* bytes = a.view().data();
    EXPECT_EQ(std::string(bytes, 7), std::string(7, '\0'));
}

// A text filled exactly to capacity still fits; only a byte offered beyond that clears fits(), and
// the size stays where it was.
TEST(SecretText, KnowsWhenMoreWasOfferedThanItHolds) {
    secret_text full(std::string(secret_text::capacity, 'p'));
    EXPECT_TRUE(full.fits());
    EXPECT_FALSE(full.push_back('p'));
    EXPECT_FALSE(full.fits());
    EXPECT_EQ(full.size(), secret_text::capacity);
    EXPECT_FALSE(secret_text(std::string(secret_text::capacity + 1, 'p')).fits());
}

TEST(SecretText, ComparesWholeTexts) {
    EXPECT_TRUE(same_secret(secret_text("abc"), secret_text("abc")));
    EXPECT_FALSE(same_secret(secret_text("abc"), secret_text("abd")));
    EXPECT_FALSE(same_secret(secret_text("abc"), secret_text("ab")));
    // Both hold the same bytes once the second is cut to capacity, so the comparison must also
    // take account of the overflow.
    EXPECT_FALSE(same_secret(secret_text(std::string(secret_text::capacity, 'p')),
                             secret_text(std::string(secret_text::capacity + 1, 'p'))));
}

/* What a pipe holds, read as `account password` reads its standard input. */
std::string password_from(const std::string& bytes) {
    int ends[2];
    if (::pipe(ends) != 0)
        throw std::runtime_error("no pipe");
    // Nobody is reading yet, so the bytes must fit in the pipe's own buffer; the longest case is
    // 258 bytes. The writing end is closed before the read, or input without a newline would never
    // come to an end.
    const bool written = ::write(ends[1], bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(ends[1]);
    try {
        const secret_text got = read_new_password(ends[0]);
        ::close(ends[0]);
        // The text is copied out before the secret goes out of scope.
        return written ? std::string(got.view()) : "(short write)";
    } catch (const bad_input& e) {
        ::close(ends[0]);
        return std::string("bad input: ") + e.what();
    }
}

// One line ending, "\n" or "\r\n", is taken off, while spaces and tabs count as part of the
// password. No input at all and an empty line are refused with different messages.
TEST(NewPassword, TakesTheFirstLineOfAPipe) {
    const struct {
        std::string bytes, expected;
    } cases[] = {
        {"pass word\n", "pass word"},
        {"pass word\r\n", "pass word"},
        {"pass word", "pass word"},
        {"first\nsecond\n", "first"},
        {" \t\n", " \t"},
        {std::string(secret_text::capacity, 'p') + "\n", std::string(secret_text::capacity, 'p')},
        {"", "bad input: standard input: expected a password, found the end of the input"},
        {"\n", "bad input: standard input: an empty password is refused"},
        {"\r\n", "bad input: standard input: an empty password is refused"},
        {std::string(secret_text::capacity + 1, 'p') + "\n",
         "bad input: standard input: expected a password of at most 256 bytes, found a longer one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(password_from(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace wgs
