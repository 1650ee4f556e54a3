/*
 * Checks the reading of the TOML option file, the packing of a time of day and the reading of a
 * module description. Options are asked for by number and expected kind, and a wrong kind, a value
 * out of range or a missing option is refused with a message that names the file and both sides.
 * Most refusals are compared word for word; where the detail may vary, the start is compared, and
 * often also that the message is a single line.
 */
#include "runtime/option_file.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/module/support/scratch_dir.h"
#include "tests/host/runtime_parts/bad_input_of.h"

namespace {

using wgs::option_file;

// A raw string, so the \n in message 35 reaches the TOML parser as two characters and becomes a
// line break there. Options 24 and 26 differ on purpose in kind: the first is a quoted text, the
// second a TOML time.
const char* const options_text = R"([options]
2  = "EXEMPT"
15 = 1
16 = 5
20 = 1
21 = true
22 = "abc"
23 = 1.5
24 = "18:00:01"
26 = 18:00:00

[messages]
35 = "You will be disconnected in %d seconds.\n"
)";

class option_file_test : public testing::Test {
protected:
    qtest::scratch_dir dir;
    std::filesystem::path file = dir.path() / "quellans.mcv";
    std::unique_ptr<option_file> opts;

    // Each test gets a freshly written and loaded file, so overrides made in one do not reach
    // another.
    void SetUp() override {
        qtest::write_file(file, options_text);
        opts = option_file::load(file);
    }
    std::string in_file(const std::string& rest) const { return file.string() + ": " + rest; }
};

TEST_F(option_file_test, reads_each_kind_of_option_and_the_messages) {
    EXPECT_EQ(opts->text(2), "EXEMPT");
    EXPECT_EQ(opts->number(15, 0, 1), 1);
    EXPECT_TRUE(opts->yes_no(21));
    // The hour sits above bit 11, so 18 gives 36864. Seconds are kept in steps of two, and the
    // single second is dropped.
    EXPECT_EQ(wgs::decode_time_text(opts->text(24)), 18 << 11);
    ASSERT_NE(opts->message(35), nullptr);
    EXPECT_EQ(*opts->message(35), "You will be disconnected in %d seconds.\n");
    // A message that is absent gives null, unlike an absent option, which is refused with an
    // exception.
    EXPECT_EQ(opts->message(36), nullptr);
    EXPECT_EQ(opts->path(), file);
}

TEST_F(option_file_test, a_bad_option_gives_one_line_naming_the_file_the_option_and_both_sides) {
    // The file loads although these reads fail: kind and range are checked when an option is asked
    // for, since only the caller knows them. A 1 does not pass for true, and option 16 has the
    // right kind but its 5 lies below 20.
    const struct {
        std::function<void()> read;
        const char* message;
    } cases[] = {
        {[&] { opts->number(16, 20, 300); }, "option 16: expected a whole number from 20 to 300, found 5"},
        {[&] { opts->number(22, 20, 300); }, "option 22: expected a whole number from 20 to 300, found a text \"abc\""},
        {[&] { opts->number(23, 0, 9); }, "option 23: expected a whole number from 0 to 9, found 1.5"},
        {[&] { opts->yes_no(20); }, "option 20: expected yes or no (true/false), found 1"},
        {[&] { opts->text(15); }, "option 15: expected a text, found 1"},
        {[&] { opts->text(21); }, "option 21: expected a text, found true"},
        {[&] { opts->text(26); }, "option 26: expected a text, found a time 18:00:00"},
        {[&] { opts->text(3); }, "option 3: expected a text, found no such option"},
        {[&] { opts->yes_no(3); }, "option 3: expected yes or no (true/false), found no such option"},
        {[&] { opts->number(3, 0, 9); }, "option 3: expected a whole number from 0 to 9, found no such option"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bad_input_of(c.read), in_file(c.message));
}

TEST_F(option_file_test, an_override_replaces_or_adds_an_option) {
    // Kept as a reference across the override to show that the old text is neither changed nor
    // freed while the object lives.
    const std::string& before = opts->text(2);
    opts->override_option(2, "\"DEMO\"");
    // The file's 5 would fail the range 20 to 300 used below; the override's 42 passes.
    opts->override_option(16, "42");
    opts->override_option(20, "false");
    // Option 40 is not in the file, so this one is added. The value is parsed as TOML, which
    // allows the trailing comment.
    opts->override_option(40, "true # a comment is fine");
    EXPECT_EQ(opts->text(2), "DEMO");
    EXPECT_EQ(before, "EXEMPT") << "a text handed out stays valid";
    EXPECT_EQ(opts->number(16, 20, 300), 42);
    EXPECT_FALSE(opts->yes_no(20));
    EXPECT_TRUE(opts->yes_no(40));
}

TEST_F(option_file_test, an_override_that_is_not_one_toml_value_is_refused) {
    // Nothing at all, a bare word, two values, a value with a second key on a new line, and a text
    // left open. The fourth would be valid TOML as a piece of a file, so the override has to
    // insist on a single value.
    for (const char* bad : {"", "DEMO", "1 2", "1\nother = 2", "\"open"}) {
        EXPECT_EQ(bad_input_of([&] { opts->override_option(16, bad); }).rfind(
                      in_file("option 16: expected a TOML value (1, true, \"TEXT\"), found "), 0),
                  0u)
            << bad;
        // A refused override must not have touched the stored value.
        EXPECT_EQ(opts->number(16, 0, 9), 5) << "the option is left as it was";
    }
}

TEST(option_file_load, refuses_a_bad_file_with_one_line_naming_it) {
    qtest::scratch_dir dir;
    const std::filesystem::path file = dir.path() / "quellans.mcv";
    // The keys 2 and 02 differ for TOML but give the same option number, so the repeat has to be
    // found after conversion. A message that is no text is refused already at loading, unlike an
    // option of the wrong kind.
    const struct {
        const char* content;
        const char* message;   /* what follows the file name */
    } cases[] = {
        {"[options]\n2 = \n", ":2: not valid TOML: "},
        {"[options]\n2 = \"\xff\"\n", ":2: not valid TOML: "},
        {"[options]\n2 = t\n", ":2: not valid TOML: "},
        {"[options]\n\nabc = 1\n", ":3: [options]: expected a number from 0 to 32767, found \"abc\""},
        {"[messages]\n99999 = \"x\"\n", ":2: [messages]: expected a number from 0 to 32767, found \"99999\""},
        {"[options]\n-1 = 1\n", ":2: [options]: expected a number from 0 to 32767, found \"-1\""},
        {"[mesages]\n35 = \"x\"\n", ":1: expected [options] or [messages], found \"mesages\""},
        {"options = 5\n", ":1: expected [options] or [messages], found \"options\""},
        {"[options]\n2 = 1\n02 = 2\n", ": [options] 2 is given twice, on lines 2 and 3"},
        {"[messages]\n35 = 5\n", ": message 35: expected a text, found 5"},
    };
    for (const auto& c : cases) {
        qtest::write_file(file, c.content);
        const std::string why = bad_input_of([&] { option_file::load(file); });
        // Only the start is compared, because the parser's own explanation follows in the TOML
        // cases.
        EXPECT_EQ(why.rfind(file.string() + c.message, 0), 0u) << why;
        // The contents hold line breaks, and none of them may end up in the message.
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
        EXPECT_EQ(qtest::read_file(file), c.content);
    }
    EXPECT_EQ(bad_input_of([&] { option_file::load(dir.path() / "none.mcv"); }),
              (dir.path() / "none.mcv").string() + ": cannot read: No such file or directory");
    EXPECT_EQ(bad_input_of([&] { option_file::load(dir.path()); }), dir.path().string() + ": cannot read: Is a directory");
}

TEST(decode_time_text, packs_a_time_of_day_and_drops_an_odd_second) {
    EXPECT_EQ(wgs::decode_time_text("00:00:00"), 0);
    // Hours start at bit 11, minutes at bit 5, and the low bits hold half the seconds: 47104 +
    // 1888 + 29 = 49021.
    EXPECT_EQ(wgs::decode_time_text("23:59:59"), 23 << 11 | 59 << 5 | 29);
    // 57 and 56 both halve to 28, so the two times pack to the same number.
    EXPECT_EQ(wgs::decode_time_text("12:34:57"), wgs::decode_time_text("12:34:56"));
}

TEST(decode_time_text, quotes_anything_else) {
    // Each field needs exactly two digits within its range, with nothing before or after. The last
    // entry has a line break, which must not split the message that quotes it.
    for (const char* bad : {"25:00:00", "24:00:00", "12:60:00", "12:00:60", "1:00:00", "12:00:00 ", "12-00-00",
                            "", "-1:00:00", "+1:00:00", "12:0a:00", "1\n:00:00"}) {
        const std::string why = bad_input_of([&] { wgs::decode_time_text(bad); });
        EXPECT_EQ(why.rfind("expected a time of day HH:MM:SS, found \"", 0), 0u) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
    EXPECT_EQ(bad_input_of([] { wgs::decode_time_text("25:00:00"); }),
              "expected a time of day HH:MM:SS, found \"25:00:00\"");
}

TEST(read_module_description, reads_the_name_and_the_inert_sign_or_says_why_not) {
    qtest::scratch_dir dir;
    const std::filesystem::path file = dir.path() / "QUELLANS.MDF";
    qtest::write_file(file, "name = \"Orvimax Quellan\"\nversion = \"1.0D\"\n");
    const auto plain = wgs::read_module_description(file);
    EXPECT_EQ(plain.name, "Orvimax Quellan");
    // The sign may be left out of the description and then tests as false; the name is required,
    // as the missing one below shows.
    EXPECT_FALSE(plain.inert_audit);
    qtest::write_file(file, "name = \"Q\"\ninert_audit = \"Config Error\"\ninert_means = \"it never polls\"\n");
    const auto signed_inert = wgs::read_module_description(file);
    EXPECT_EQ(signed_inert.inert_audit, "Config Error");
    EXPECT_EQ(signed_inert.inert_means, "it never polls");
    qtest::write_file(file, "title = \"x\"\n");
    EXPECT_EQ(bad_input_of([&] { wgs::read_module_description(file); }), file.string() + ": name: missing");
    qtest::write_file(file, "name = 5\n");
    EXPECT_EQ(bad_input_of([&] { wgs::read_module_description(file); }), file.string() + ": name: expected a text, found 5");
    // Being optional does not excuse a wrong kind: a sign that is present must be a text.
    qtest::write_file(file, "name = \"Q\"\ninert_audit = true\n");
    EXPECT_EQ(bad_input_of([&] { wgs::read_module_description(file); }),
              file.string() + ": inert_audit: expected a text, found true");
}

}  // namespace
