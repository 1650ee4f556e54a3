/* The 34-byte record of quellans.dat, byte by byte. */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "delay/bumped_record.h"
#include "frame/module_state.h"
#include "tests/module/support/module_board.h"

using namespace qtest;

TEST(BumpedRecord, StoresItsFieldsLeastSignificantByteFirst) {
    bumped_record record = {};
    std::strcpy(record.user_id, "Dora");
    record.bump_date = 0x1234;
    record.bump_time = 0xBEEF;
    uint8_t bytes[BUMPED_RECORD_LENGTH];
    encode_bumped_record(record, bytes);
    EXPECT_EQ(std::memcmp(bytes, "Dora", 5), 0);
    EXPECT_EQ(bytes[30], 0x34);
    EXPECT_EQ(bytes[31], 0x12);
    EXPECT_EQ(bytes[32], 0xEF);
    EXPECT_EQ(bytes[33], 0xBE);
    bumped_record back = decode_bumped_record(bytes);
    EXPECT_STREQ(back.user_id, "Dora");
    EXPECT_EQ(back.bump_date, 0x1234);
    EXPECT_EQ(back.bump_time, 0xBEEF);
}

/* A stored user-ID that fills its 30 bytes without a zero is cut, not
** read past. */
TEST(BumpedRecord, DecodesAnUnterminatedUserIdAs29Characters) {
    uint8_t bytes[BUMPED_RECORD_LENGTH];
    std::memset(bytes, 'x', sizeof bytes);
    bumped_record back = decode_bumped_record(bytes);
    EXPECT_EQ(std::strlen(back.user_id), 29u);
    EXPECT_EQ(back.bump_date, 0x7878);
}

/* What the departure of a pending victim leaves in the file, read raw. */
TEST(BumpedRecord, RecordBumpedUserWritesThePendingVictimAndTheMomentNow) {
    board_plan plan;
    plan.clock = at(1997, 6, 14, 21, 45, 31);
    module_board board(plan);
    std::strcpy(state.pending_victim, "Dora");
    record_bumped_user();
    EXPECT_STREQ(state.pending_victim, "Dora") << "clearing is the callers' business";
    uint8_t bytes[BUMPED_RECORD_LENGTH] = {};
    use_data_file(state.bumped_file);
    ASSERT_TRUE(read_by_key(bytes, "Dora", 0, READ_EQUAL, 0));
    restore_data_file();
    uint16_t date = packed_date(1997, 6, 14), time = packed_time(21, 45, 30);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes), "Dora");
    EXPECT_EQ(bytes[30], date & 0xff);
    EXPECT_EQ(bytes[31], date >> 8);
    EXPECT_EQ(bytes[32], time & 0xff);
    EXPECT_EQ(bytes[33], time >> 8);
    for (int i = 5; i < 30; i++)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

/* The file is current for the insertion only, and the moment is the date
** first, then the time. */
TEST(BumpedRecord, RecordBumpedUserIsBracketedAndReadsTheDateFirst) {
    module_board board(board_plan{});
    std::strcpy(state.pending_victim, "Dora");
    wgs::host_trace(true);
    record_bumped_user();
    const std::vector<std::string> calls = wgs::host_traced_calls();
    wgs::host_trace(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"use_data_file", "today", "now", "insert_record",
                                               "restore_data_file"}));
}

/* A second record for a user-ID that has one is refused by the file; the
** older record stays and goes on deciding, here letting him in. */
TEST(BumpedRecord, ARefusedSecondRecordLeavesTheOlderOneDeciding) {
    board_plan plan;
    plan.accounts = {account("Dora", {"DEMO"})};
    plan.options = {{23, "1800"}, {24, toml_text("00:00:00")}, {25, toml_text("23:59:58")}};
    module_board board(plan);
    board.insert_bumped_record("Dora", packed_date(1997, 6, 10), packed_time(12, 0, 0));
    std::strcpy(state.pending_victim, "Dora");
    record_bumped_user();
    std::optional<bumped_record> kept = board.bumped_record_of("Dora");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->bump_date, packed_date(1997, 6, 10));
    state.pending_victim[0] = '\0';
    board.logon("Dora", 1);
    EXPECT_TRUE(board.events_of(wgs::event_type::refused).empty());
    EXPECT_FALSE(board.bumped_record_of("Dora").has_value());
}
