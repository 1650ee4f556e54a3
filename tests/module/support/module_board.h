/*
** A board with the module linked in, for tests: a temporary data directory,
** the shipped quellans.mcv and QUELLANS.MDF as the module directory's files,
** the host started with its bracket check set to fail (an unbalanced
** select_config or use_data_file throws out of the call), every event
** collected, and QUELLANS started as the loader would start it.
*/
#ifndef QUELLANS_TEST_MODULE_BOARD_H
#define QUELLANS_TEST_MODULE_BOARD_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delay/bumped_record.h"
#include "runtime/host_runtime.h"
#include "tests/module/support/scratch_dir.h"

namespace qtest {

wgs::clock_seconds at(int year, int month, int day, int hour, int minute, int second);
uint16_t packed_date(int year, int month, int day);
uint16_t packed_time(int hour, int minute, int second);

/* An option value in TOML syntax: a quoted text. */
std::string toml_text(std::string_view text);

wgs::account_setup account(const std::string& user_id, std::vector<std::string> keys = {},
                           uint32_t flags = 0);

struct board_plan {
    std::vector<uint16_t> channels{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<wgs::account_setup> accounts;
    wgs::clock_seconds clock = at(1997, 6, 14, 20, 0, 0);
    std::vector<std::pair<int, std::string>> options;   /* option number, TOML value */
    std::optional<std::string> display_name;            /* a sysop's QUELLANS.MDF */
    bool trace = false;                                 /* host_trace during the load */
    std::function<void()> before_load;                  /* after host_start, before the load */
    std::function<void(const wgs::event&)> on_event;    /* as each event happens */
    /* Where the board keeps its files, made when missing, instead of a folder of its own. */
    std::optional<std::filesystem::path> data_dir;
    bool keep_locked_writes = false;                    /* as a live board does */
};

class module_board {
public:
    explicit module_board(board_plan plan);
    module_board(const module_board&) = delete;
    module_board& operator=(const module_board&) = delete;

    /* A new host_start on the same data directory, the clock at t, and the
    ** module started again: what a restart of the host looks like. */
    void restart(wgs::clock_seconds t);

    void connect(uint16_t channel);
    void logon(const std::string& user_id, uint16_t channel);
    void logoff(const std::string& user_id);
    void set_status(uint16_t channel, uint16_t status);
    void pin_weight(uint16_t channel, int16_t weight);
    void wait(int seconds);
    /* The host services the module called while the clock moved on. */
    std::vector<std::string> traced_wait(int seconds);
    void advance_to(wgs::clock_seconds t);

    const std::vector<wgs::event>& events() const { return events_; }
    std::vector<wgs::event> events_of(wgs::event_type type) const;
    std::vector<wgs::event> outputs_to(const std::string& user_id) const;
    /* The numbers of the messages a user received, in order. */
    std::vector<int> message_numbers_to(const std::string& user_id) const;
    std::vector<std::string> audit_titles() const;
    std::vector<wgs::event> audits_titled(const std::string& title) const;
    void clear_events() { events_.clear(); }

    const std::filesystem::path& data_dir() const { return data_dir_; }
    std::optional<std::string> data_file(const std::string& name) const;

    /* quellans.dat's record of a user, read through the host's data-file
    ** service as the module reads it. */
    std::optional<bumped_record> bumped_record_of(const std::string& user_id) const;
    void insert_bumped_record(const std::string& user_id, uint16_t date, uint16_t time);

    /* A counter table's row for a category, summed over the time slots. */
    unsigned counted(int table, int category) const;

private:
    void start();

    scratch_dir root_;
    std::filesystem::path data_dir_, modules_dir_;
    board_plan plan_;
    std::vector<wgs::event> events_;
};

}  // namespace qtest

#endif
