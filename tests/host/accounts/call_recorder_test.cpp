/*
** The live host's count of calls: written off the calling thread, all of
** them by the time it is destroyed, and a store that cannot take them told
** once for a run of failures.
*/
#include <sqlite3.h>

#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "serve/accounts/account_store.h"
#include "serve/accounts/call_recorder.h"
#include "tests/module/support/scratch_dir.h"

namespace wgs {
namespace {

void sql(const std::filesystem::path& file, const std::string& statements) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const int rc = sqlite3_exec(db, statements.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
}

TEST(CallRecorder, WritesEveryCallQueuedBeforeItIsDestroyed) {
    qtest::scratch_dir dir;
    {
        account_store store(dir.path());
        store.add({"ANNA", {}, 0, false});
        store.add({"BERT", {}, 0, false});
    }
    asio::io_context host;
    std::vector<std::string> told;
    {
        call_recorder calls(host, dir.path(), [&](const std::string& why) { told.push_back(why); });
        for (int i = 0; i < 50; ++i) calls.record(i % 5 ? "ANNA" : "BERT", 1000 + i);
        calls.record("GONE", 2000);                 /* removed since his log-on: nothing to count */
    }
    host.poll();
    EXPECT_TRUE(told.empty()) << told.front();
    account_store store(dir.path());
    EXPECT_EQ(store.details_of("ANNA").calls, 40);
    EXPECT_EQ(store.details_of("ANNA").last_call, 1049);
    EXPECT_EQ(store.details_of("BERT").calls, 10);
    EXPECT_EQ(store.details_of("BERT").last_call, 1045);
}

TEST(CallRecorder, TellsTheHostOnceForARunOfFailedWrites) {
    qtest::scratch_dir dir;
    { account_store(dir.path()).add({"ANNA", {}, 0, false}); }
    asio::io_context host;
    std::vector<std::string> told;
    call_recorder calls(host, dir.path(), [&](const std::string& why) { told.push_back(why); });
    /* Another program makes the table one the count cannot be written to. */
    sql(dir.path() / account_store::file_name, "ALTER TABLE account DROP COLUMN last_call");
    for (int i = 0; i < 3; ++i) calls.record("ANNA", 1000 + i);
    calls.wait_idle();
    host.poll();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("the call of \"ANNA\" is not counted: "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(account_store::file_name), std::string::npos) << told[0];
}

}  // namespace
}  // namespace wgs
