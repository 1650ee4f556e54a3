#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <asio/io_context.hpp>

#include "runtime/file_modes.h"
#include "serve/day_counts_keeper.h"
#include "tests/module/support/scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using wgs::status::day_counts;
using wgs::status::kept_day;

const wgs::clock_seconds evening = 1718391600;  /* 2024-06-14 19:00:00 */

mode_t mode_of(const std::filesystem::path& file) {
    struct stat s {};
    EXPECT_EQ(::stat(file.c_str(), &s), 0) << file;
    return s.st_mode & 07777;
}

/* What the file holds, read back, once it holds `counts` or the wait is over. */
std::optional<kept_day> once_it_holds(const std::filesystem::path& file, const day_counts& counts,
                                      std::chrono::milliseconds wait = 10s) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        std::optional<kept_day> day;
        if (std::filesystem::exists(file)) day = wgs::status::read_kept_day(file);
        if ((day && day->counts == counts) || std::chrono::steady_clock::now() > end) return day;
        std::this_thread::sleep_for(10ms);
    }
}

class Keeper : public ::testing::Test {
protected:
    qtest::scratch_dir dir;
    const std::filesystem::path file = dir.path() / wgs::status::kept_day_file;
    asio::io_context host;
    std::vector<std::string> told;
    wgs::day_counts_keeper::failure tell = [this](const std::string& why) { told.push_back(why); };
};

TEST_F(Keeper, WritesAChangeAtOnceHoldsTheNextForTheGapAndTheLastAtItsEnd) {
    const mode_t umask_was = ::umask(0);
    {
        wgs::day_counts_keeper keeper(host, file, {}, tell, 3s);
        keeper.keep({{1, 0, 0, 0, 0}, evening});
        EXPECT_EQ(once_it_holds(file, {1, 0, 0, 0, 0}), (kept_day{{1, 0, 0, 0, 0}, evening}));
        for (unsigned n = 2; n <= 50; n++) keeper.keep({{n, 1, 0, 0, 0}, evening + n});
        std::this_thread::sleep_for(300ms);
        /* Within the gap nothing more is written, however many events came. */
        EXPECT_EQ(wgs::status::read_kept_day(file)->counts, (day_counts{1, 0, 0, 0, 0}));
    }
    ::umask(umask_was);
    EXPECT_EQ(wgs::status::read_kept_day(file), (kept_day{{50, 1, 0, 0, 0}, evening + 50}));
    EXPECT_EQ(mode_of(file), wgs::own_file_mode);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
    host.poll();
    EXPECT_TRUE(told.empty());
}

TEST_F(Keeper, CountsItStartedWithAreNotWrittenAgain) {
    {
        wgs::day_counts_keeper keeper(host, file, {4, 1, 1, 0, 0}, tell, 0ms);
        keeper.keep({{4, 1, 1, 0, 0}, evening + 60});
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Keeper, AFailedWriteIsToldOnceOnTheHostThreadAndTriedAgain) {
    const auto missing = dir.path() / "gone";
    const auto in_missing = missing / wgs::status::kept_day_file;
    wgs::day_counts_keeper keeper(host, in_missing, {}, tell, 20ms);
    for (unsigned n = 1; n <= 5; n++) {
        keeper.keep({{n, 0, 0, 0, 0}, evening + n});
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_TRUE(told.empty());  /* nothing runs on the worker's side */
    for (auto end = std::chrono::steady_clock::now() + 5s; told.empty() && std::chrono::steady_clock::now() < end;) {
        host.poll();
        host.restart();
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(in_missing.string() + ": No such file or directory"), std::string::npos) << told[0];
    /* With the folder back, the newest counts go in with no event to bring them. */
    std::filesystem::create_directory(missing);
    EXPECT_EQ(once_it_holds(in_missing, {5, 0, 0, 0, 0}), (kept_day{{5, 0, 0, 0, 0}, evening + 5}));
    host.poll();
    EXPECT_EQ(told.size(), 1u);
}

TEST(ReplaceWholeFile, MakesAStalePartAnewAndLeavesWhatIsThereWhenTheRenameFails) {
    qtest::scratch_dir dir;
    const auto file = dir.path() / "kept";
    EXPECT_FALSE(wgs::replace_whole_file(file, "old\n"));
    const auto part = file.string() + ".part";
    qtest::write_file(part, "left by a crash");
    ::chmod(part.c_str(), 0666);
    EXPECT_FALSE(wgs::replace_whole_file(file, "new\n"));
    EXPECT_EQ(qtest::read_file(file), "new\n");
    EXPECT_EQ(mode_of(file), wgs::own_file_mode);

    /* A folder where the file goes: the rename fails, and nothing is left behind. */
    const auto taken = dir.path() / "taken";
    std::filesystem::create_directories(taken / "inside");
    const auto why = wgs::replace_whole_file(taken, "new\n");
    ASSERT_TRUE(why);
    EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
    EXPECT_FALSE(std::filesystem::exists(taken.string() + ".part"));
}

}  // namespace
