/*
 * Checks the dat command, which lists the records of a data file, against files that a real
 * scenario run writes before each test. One file's records are listed as user, date and time,
 * another's as key and raw hex. Anything it can't read must give one error line and stay
 * unchanged.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "wgserver_process.h"

namespace wgs::testing {
namespace {

class WgserverDat : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder takes the running test's name, so tests don't work on each other's files.
        data_ = fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        const auto done = run_wgserver({"run", scenario_path("logon_paths.scn").string(), "--data", data_.string(),
                                        "--modules", fixture_modules_dir().string()});
        // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise look
        // for files that were never written.
        ASSERT_EQ(done.status, 0) << done.err;
    }
    std::filesystem::path data_;
};

TEST_F(WgserverDat, ListsBumpSizedRecordsAsUserDateAndTimeInKeyOrder) {
    const auto done = run_wgserver({"dat", (data_ / "fixture.dat").string()});
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out, "ALICE 01/15/24 18:00:30\nGATE 01/15/24 18:00:30\n");
}

/* A byte of the record as the listing shows it in hex. */
std::string hex_at(const std::string& hex, size_t offset, size_t count) {
    // Each byte is two hex digits: offset 30 and count 4 take 8 digits from position 60. An offset
    // past the end throws, so callers check the length first.
    return hex.substr(offset * 2, count * 2);
}

TEST_F(WgserverDat, ListsOtherRecordLengthsAsKeyAndHex) {
    const auto done = run_wgserver({"dat", (data_ / "accounts.dat").string()});
    ASSERT_EQ(done.status, 0) << done.err;
    const auto alice_end = done.out.find('\n');
    const auto alice = done.out.substr(0, alice_end);
    const auto gate = done.out.substr(alice_end + 1, done.out.find('\n', alice_end + 1) - alice_end - 1);
    // The 2 stands for the two newlines; a third line would make the output longer than this sum.
    EXPECT_EQ(done.out.size(), alice.size() + gate.size() + 2) << "two accounts, two lines";

    ASSERT_TRUE(alice.starts_with("ALICE "));
    const auto alice_hex = alice.substr(6);
    // Records of 302 bytes give 604 digits. The assertion is fatal because the offsets below rely
    // on that length.
    ASSERT_EQ(alice_hex.size(), 302u * 2);
    EXPECT_EQ(hex_at(alice_hex, 0, 6), "414c49434500");        /* "ALICE" and its zero */
    EXPECT_EQ(hex_at(alice_hex, 30, 4), "56495000");            /* keys "VIP" */
    EXPECT_EQ(hex_at(alice_hex, 222, 4), "00000000");           /* flags */

    ASSERT_TRUE(gate.starts_with("GATE "));
    const auto gate_hex = gate.substr(5);
    ASSERT_EQ(gate_hex.size(), 302u * 2);
    EXPECT_EQ(hex_at(gate_hex, 0, 5), "4741544500");
    EXPECT_EQ(hex_at(gate_hex, 222, 4), "00000001");            /* 0x01000000, little-endian */
}

TEST_F(WgserverDat, MissingFileOrOneNotOursIsOneLineStatus2AndLeftAsItWas) {
    const auto missing = data_ / "missing.dat";
    auto done = run_wgserver({"dat", missing.string()});
    EXPECT_EQ(done.status, 2);
    EXPECT_EQ(done.err, missing.string() + ": cannot read: No such file or directory\n");
    // Trying to list a missing file must not create it.
    EXPECT_FALSE(std::filesystem::exists(missing));

    const auto before = snapshot(data_);
    for (const char* file : {"audit.log", ""}) {   /* a text file; a directory */
        const auto path = data_ / file;
        done = run_wgserver({"dat", path.string()});
        EXPECT_EQ(done.status, 2) << path;
        EXPECT_EQ(done.out, "");
        // The first newline has to be the last character, which rules out a second line.
        EXPECT_TRUE(done.err.starts_with(path.string() + ": ") && done.err.find('\n') == done.err.size() - 1)
            << done.err;
    }
    EXPECT_EQ(snapshot(data_), before);
}

}  // namespace
}  // namespace wgs::testing
