/*
 * Checks the token that guards a status page from two sides: whether a request's Authorization
 * header or query value matches it, and whether it is read properly from a file. The matching
 * cases run through one table against one token. The file cases write small files into a scratch
 * directory and read them back, and a rejected file is recognised by the text of the bad_input it
 * raises.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/host_runtime.h"
#include "status_page/page_settings.h"
#include "tests/module/support/scratch_dir.h"

namespace {

using wgs::status::carries_token;

// A header that is given decides alone; the query counts when the header is empty. The scheme word
// and the token both match by case, and a near miss of one character either way fails.
TEST(PageToken, BearerOrQueryMustMatchExactly) {
    const std::string token = "s3cret-token-0123456789";
    struct {
        const char* authorization;
        const char* query;
        bool passes;
    } cases[] = {
        {"", "", false},
        {"Bearer s3cret-token-0123456789", "", true},
        {"", "s3cret-token-0123456789", true},
        {"Bearer s3cret-token-012345678", "", false},     /* one short */
        {"Bearer s3cret-token-01234567890", "", false},   /* one long */
        {"Bearer S3cret-token-0123456789", "", false},
        {"bearer s3cret-token-0123456789", "", false},
        {"Basic s3cret-token-0123456789", "", false},
        {"s3cret-token-0123456789", "", false},
        {"Bearer wrong", "s3cret-token-0123456789", false}, /* the header, when given, is the answer */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.authorization) + " | " + c.query);
        EXPECT_EQ(carries_token(c.authorization, c.query, token), c.passes);
    }
    // With no token configured nobody passes, although the empty text after "Bearer " would equal
    // it.
    EXPECT_FALSE(carries_token("Bearer ", "", ""));
}

TEST(PageTokenFile, TheFirstLineTrimmedOrOneLineSayingWhatIsWrong) {
    qtest::scratch_dir dir;
    // An exception from read_token_file passes through this helper, so the loop below can catch
    // it.
    const auto token_in = [&](const std::string& name, const std::string& content) {
        qtest::write_file(dir.path() / name, content);
        return wgs::status::read_token_file(dir.path() / name);
    };
    EXPECT_EQ(token_in("good.token", "  abcdefghijklmnop-qrst \nsecond line\n"), "abcdefghijklmnop-qrst");
    // Sixteen characters is the shortest length taken, and a missing line end does no harm.
    EXPECT_EQ(token_in("bare.token", "abcdefghijklmnop"), "abcdefghijklmnop");
    const struct {
        const char* name;
        std::string content;
        const char* says;
    } faults[] = {
        {"short.token", "abc\n", "short.token: expected a token of 16 to 256 printable characters without blanks on "
                                 "its first line, found 3 characters"},
        {"blank.token", "abcdefgh ijklmnopqrst\n", "found 21 characters"},
        {"empty.token", "", "found 0 characters"},
        {"long.token", std::string(257, 'x'), "found 257 characters"},
        {"bell.token", "abcdefgh\x07ijklmnopqrst\n", "found 21 characters"},
    };
    // The blank and bell cases have 21 characters, a good length, so it is the one bad character
    // that fails them.
    for (const auto& f : faults) {
        SCOPED_TRACE(f.name);
        try {
            token_in(f.name, f.content);
            ADD_FAILURE() << "taken";
        } catch (const wgs::bad_input& e) {
            // A search for part of the message spares the table the scratch directory's path.
            EXPECT_NE(std::string(e.what()).find(f.says), std::string::npos) << e.what();
        }
    }
    try {
        wgs::status::read_token_file(dir.path() / "missing.token");
        ADD_FAILURE() << "taken";
    } catch (const wgs::bad_input& e) {
        EXPECT_EQ(std::string(e.what()), (dir.path() / "missing.token").string() + ": cannot read: No such file or directory");
    }
}

}  // namespace
