/*
 * Checks the printf-like formatter, mostly through one table that pairs a format and its arguments
 * with the expected text and fault flag. A conversion that cannot be carried out stays in the text
 * as written and sets the flag, while the rest is still rendered. Separate tests cover reading
 * limits, zero bytes and the rendering of a single argument without a format.
 */
#include "runtime/message_format.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using wgs::render_format;

// Turns plain values into the argument array that render_format takes as pointer and count.
template <class... A>
std::vector<format_arg> args(A... a) {
    return {make_format_arg(a)...};
}

struct render_case {
    const char* format;
    std::vector<format_arg> args;
    std::string text;
    bool faulty;
};

// A typed null: a bare nullptr has its own type and would not be passed on as a text pointer.
const char* const no_text = nullptr;

// Some rows rest on finer printf rules: in %08.3d the precision makes 7 into 007 and switches off
// zero padding, so blanks fill the eight places. Arguments left over are no fault, but a missing
// one is.
const render_case cases[] = {
    {"%d", args(42), "42", false},
    {"%i|%5d|%-5d|", args(-7, 42, 42), "-7|   42|42   |", false},
    {"%05d %+d % d %+u", args(-42, 5, 5, 5u), "-0042 +5  5 5", false},
    {"%.3d|%08.3d|%-05d|%.0d|", args(7, 7, 3, 0), "007|     007|3    ||", false},
    {"%-13.12s|", args("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKL |", false},
    {"%-6u|%6s|%.2s", args(65535, "ab", "xyz"), "65535 |    ab|xy", false},
    {"%u %d", args(std::numeric_limits<uint64_t>::max(), std::numeric_limits<int64_t>::min()),
     "18446744073709551615 -9223372036854775808", false},
    {"%c%3c%-2c|", args(65, 'x', 'y'), "A  xy |", false},
    {"%ld %hhd %hu %lli %zu %#d", args(1L, 2, 3, 4LL, size_t{5}, 6), "1 2 3 4 5 6", false},
    {"100%% of %s", args("%d"), "100% of %d", false},
    {"%1024d", args(1), std::string(1023, ' ') + "1", false},
    {"%d", args(1, 2, "unused"), "1", false},

    /* Each bad conversion is shown as written and uses up its argument. */
    {"%d and %d", args(1), "1 and %d", true},
    {"%s then %d", args(5, 7), "%s then 7", true},
    {"%d then %s", args("x", "y"), "%d then y", true},
    {"%y then %d", args(1, 2), "%y then 2", true},
    {"%n%d", args(1, 2), "%n2", true},
    {"%u", args(-1), "%u", true},
    {"%c|%c", args(256, -1), "%c|%c", true},
    {"%s", args(no_text), "%s", true},
    {"%999999999d|%.2000s|%99999999999999999999999d", args(1, "a", 2), "%999999999d|%.2000s|%99999999999999999999999d", true},
    {"%*d %d", args(5, 6), "%*d 6", true},
    {"%-.*s", args("a"), "%-.*s", true},
    {"%5% %d", args(1), "%5% 1", true},
    {"%Lf", args(1), "%Lf", true},
    {"100%", args(), "100%", true},
    {"%-5", args(1), "%-5", true},
};

class render : public testing::TestWithParam<render_case> {};

TEST_P(render, matches_printf_or_shows_the_conversion_as_written) {
    const render_case& c = GetParam();
    wgs::rendered r = render_format(c.format, c.args.data(), c.args.size());
    EXPECT_EQ(r.text, c.text) << c.format;
    EXPECT_EQ(r.faulty, c.faulty) << c.format;
}

INSTANTIATE_TEST_SUITE_P(cases, render, testing::ValuesIn(cases));

TEST(render_format, precision_reads_no_further_than_it_cuts) {
    // There is no terminating zero, so looking for one would read beyond the array; the precision
    // of 3 must stop the read.
    const char unterminated[3] = {'a', 'b', 'c'};
    const format_arg a = make_format_arg(static_cast<const char*>(unterminated));
    EXPECT_EQ(render_format("%.3s", &a, 1).text, "abc");
}

TEST(render_format, a_format_with_a_zero_byte_keeps_what_follows) {
    using namespace std::string_literals;
    const format_arg a = make_format_arg(7);
    // The literal is split because \0 followed directly by 7 would be read as one octal escape.
    // The s suffix keeps the length past the zero byte.
    EXPECT_EQ(render_format("a\0%d"s, &a, 1).text, "a\0" "7"s);
}

TEST(render_arg, gives_the_plain_form) {
    EXPECT_EQ(wgs::render_arg(make_format_arg(-5)), "-5");
    EXPECT_EQ(wgs::render_arg(make_format_arg(std::numeric_limits<uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(wgs::render_arg(make_format_arg("text %d")), "text %d");
    // Here a null text gets a placeholder, whereas %s in a format treats it as a fault.
    EXPECT_EQ(wgs::render_arg(make_format_arg(no_text)), "(null)");
}

}  // namespace
