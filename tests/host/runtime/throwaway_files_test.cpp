/*
** A throwaway board keeps its files open and writes them late; what ends up
** in them must be what a durable board writes, and it must all be there
** once the host is down.
*/
#include "tests/host/runtime/runtime_fixture.h"

#include <cstring>

#include "runtime/keyed_file.h"

namespace rtest {
namespace {

struct text_step {
    const char* file;
    const char* mode;
    const char* text;
};

struct text_case {
    const char* name;
    std::vector<text_step> steps;   /* each an open, one write and a close */
    std::vector<std::pair<const char*, const char*>> expected;   /* file and its bytes */
};

const std::vector<text_case> text_cases = {
    {"appends_join", {{"log", "at", "a\n"}, {"log", "at", "b\n"}, {"log", "at", "c\n"}}, {{"log", "a\nb\nc\n"}}},
    {"an_open_for_writing_empties_the_file",
     {{"log", "at", "a\n"}, {"log", "wt", "b\n"}, {"log", "at", "c\n"}}, {{"log", "b\nc\n"}}},
    {"two_files_in_turn", {{"log", "at", "1"}, {"rpt", "at", "2"}, {"log", "at", "3"}, {"rpt", "a", "4"}},
     {{"log", "13"}, {"rpt", "24"}}},
    {"a_mode_is_not_another", {{"log", "at", "1"}, {"log", "ab", "2"}, {"log", "a+", "3"}}, {{"log", "123"}}},
};

class throwaway_files : public runtime_test, public ::testing::WithParamInterface<wgs::durability> {};

TEST_P(throwaway_files, text_files_hold_what_the_module_wrote_in_its_order) {
    setup.files = GetParam();
    for (const text_case& c : text_cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [file, bytes] : c.expected) std::filesystem::remove(data_dir / file);
        start();
        for (const text_step& s : c.steps) {
            text_stream* out = open_stream(s.file, s.mode);
            ASSERT_NE(out, nullptr) << s.file << " " << s.mode;
            print_to_stream(out, "%s", s.text);
            close_stream(out);
        }
        wgs::host_shutdown();
        for (const auto& [file, bytes] : c.expected) EXPECT_EQ(read_file(data_dir / file), bytes) << file;
    }
}

/* Appends held back reach the file before any other open, which may read it. */
TEST_P(throwaway_files, an_open_of_another_kind_finds_every_append_in_the_file) {
    setup.files = GetParam();
    start();
    for (const char* text : {"one\n", "two\n"}) {
        text_stream* out = open_stream("log", "at");
        print_to_stream(out, "%s", text);
        close_stream(out);
    }
    text_stream* in = open_stream("log", "rt");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_file(data_dir / "log"), "one\ntwo\n");
    close_stream(in);
}

TEST_P(throwaway_files, the_audit_trail_and_the_keyed_file_are_whole_and_free_after_shutdown) {
    setup.files = GetParam();
    start_and_load({});
    data_file* file = open_data_file("quellans.dat", 34, 0);
    ASSERT_NE(file, nullptr);
    use_data_file(file);
    for (const char* user : {"ALICE", "BOB", "CARL"}) {
        char record[34] = {};
        std::strcpy(record, user);
        ASSERT_EQ(insert_record(record), 1) << user;
    }
    char found[34];
    ASSERT_EQ(read_by_key(found, "BOB", 0, READ_EQUAL, 0), 1);
    ASSERT_EQ(delete_record(), 1);
    restore_data_file();
    audit_entry("last words", "%s", "before the end");
    wgs::host_shutdown();

    /* Another connection, as `wgserver dat` would make, while the host still holds its own. */
    const auto listed = wgs::keyed_file::open_existing(data_dir / "quellans.dat");
    std::vector<std::string> users;
    for (const auto& r : listed->records()) users.emplace_back(reinterpret_cast<const char*>(r.data()));
    EXPECT_EQ(users, (std::vector<std::string>{"ALICE", "CARL"}));
    EXPECT_NE(read_file(data_dir / "audit.log").find("last words\tbefore the end\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(both, throwaway_files,
                         ::testing::Values(wgs::durability::durable, wgs::durability::throwaway),
                         [](const auto& info) {
                             return info.param == wgs::durability::durable ? "durable" : "throwaway";
                         });

}  // namespace
}  // namespace rtest
