/*
** The live host's worker on the account store: the count of calls written
** off the calling thread, all of them by the time it is destroyed, and a
** store that cannot take them told once for a run of failures; the host's
** asks answered on the host thread, each given up within its patience of
** being asked while another program holds the store.
*/
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "serve/accounts/account_store.h"
#include "serve/accounts/store_worker.h"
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

using namespace std::chrono_literals;

TEST(StoreWorker, WritesEveryCallQueuedBeforeItIsDestroyed) {
    qtest::scratch_dir dir;
    {
        account_store store(dir.path());
        store.add({"ANNA", {}, 0, false});
        store.add({"BERT", {}, 0, false});
    }
    asio::io_context host;
    std::vector<std::string> told;
    {
        store_worker calls(host, dir.path(), [&](const std::string& why) { told.push_back(why); }, 2s);
        for (int i = 0; i < 50; ++i) calls.record_call(i % 5 ? "ANNA" : "BERT", 1000 + i);
        calls.record_call("GONE", 2000);                 /* removed since his log-on: nothing to count */
    }
    host.poll();
    EXPECT_TRUE(told.empty()) << told.front();
    account_store store(dir.path());
    EXPECT_EQ(store.details_of("ANNA").calls, 40);
    EXPECT_EQ(store.details_of("ANNA").last_call, 1049);
    EXPECT_EQ(store.details_of("BERT").calls, 10);
    EXPECT_EQ(store.details_of("BERT").last_call, 1045);
}

TEST(StoreWorker, TellsTheHostOnceForARunOfFailedWrites) {
    qtest::scratch_dir dir;
    { account_store(dir.path()).add({"ANNA", {}, 0, false}); }
    asio::io_context host;
    std::vector<std::string> told;
    store_worker calls(host, dir.path(), [&](const std::string& why) { told.push_back(why); }, 2s);
    /* Another program makes the table one the count cannot be written to. */
    sql(dir.path() / account_store::file_name, "ALTER TABLE account DROP COLUMN last_call");
    for (int i = 0; i < 3; ++i) calls.record_call("ANNA", 1000 + i);
    calls.wait_idle();
    host.poll();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("the call of \"ANNA\" is not counted: "), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(account_store::file_name), std::string::npos) << told[0];
}

/* Another program's connection holding the store in an exclusive
** transaction until let go. */
class exclusive_holder {
public:
    explicit exclusive_holder(const std::filesystem::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~exclusive_holder() { let_go(); }
    void let_go() {
        if (!db_) return;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

struct ask_answer {
    std::string outcome;   /* "done", or the fault */
    std::thread::id on;
    std::chrono::steady_clock::time_point at;
};

/* Locks ANNA; what came of it is told on the host thread. */
store_worker::task lock_anna(ask_answer& answer) {
    return [&answer](account_store& store) {
        std::string outcome = "done";
        try {
            store.set_locked("ANNA", true);
        } catch (const store_busy& e) {
            outcome = std::string("busy: ") + e.what();
        } catch (const bad_input& e) {
            outcome = e.what();
        }
        return [&answer, outcome] { answer = {outcome, std::this_thread::get_id(), std::chrono::steady_clock::now()}; };
    };
}

TEST(StoreWorker, AnswersAnAskOnTheHostThreadOnceTheStoreIsFree) {
    qtest::scratch_dir dir;
    { account_store(dir.path()).add({"ANNA", {}, 0, false}); }
    asio::io_context host;
    store_worker worker(host, dir.path(), [](const std::string&) {}, 2s);
    ask_answer answer;
    {
        exclusive_holder holder(dir.path() / account_store::file_name);
        ASSERT_TRUE(worker.ask(lock_anna(answer)));
        std::this_thread::sleep_for(300ms);   /* well within its patience */
    }
    worker.wait_idle();
    host.poll();
    EXPECT_EQ(answer.outcome, "done");
    EXPECT_EQ(answer.on, std::this_thread::get_id());
    EXPECT_TRUE(account_store(dir.path()).is_locked("ANNA"));
}

TEST(StoreWorker, GivesUpEachUseWithinItsPatienceOfBeingAsked) {
    qtest::scratch_dir dir;
    { account_store(dir.path()).add({"ANNA", {}, 0, false}); }
    asio::io_context host;
    constexpr auto patience = 400ms;
    store_worker worker(host, dir.path(), [](const std::string&) {}, patience);
    exclusive_holder holder(dir.path() / account_store::file_name);
    std::vector<ask_answer> answers(5);
    const auto asked = std::chrono::steady_clock::now();
    for (auto& a : answers) ASSERT_TRUE(worker.ask(lock_anna(a)));
    worker.wait_idle();
    host.poll();
    holder.let_go();
    for (const auto& a : answers) {
        EXPECT_EQ(a.outcome.rfind("busy: ", 0), 0u) << a.outcome;
        /* Those queued behind the first do not wait a patience each. */
        EXPECT_LT(a.at - asked, patience + 500ms);
    }
    EXPECT_GE(answers[0].at - asked, patience - 50ms);
    EXPECT_FALSE(account_store(dir.path()).is_locked("ANNA"));
}

}  // namespace
}  // namespace wgs
