/*
** The real module on the real program: a data directory that a busy
** evening has filled, scenarios written on the fly, and the files a sysop
** may have edited or damaged.
*/
#ifndef TESTS_RELIABILITY_QUELLANS_BOARD_H
#define TESTS_RELIABILITY_QUELLANS_BOARD_H

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/host/wgserver/wgserver_process.h"

namespace wgs::testing {

/* Clock, three guarded channels and three users of three categories. */
extern const char* const board_header;
/* A poll every 20 s, a bump 10 s after the warning, every line guarded. */
extern const char* const busy_options;

/* Writes the scenario text to NAME in FOLDER and returns its path. */
std::filesystem::path write_scenario(const std::filesystem::path& folder, const std::string& name,
                                     std::string_view text);
finished run_quellans(const std::filesystem::path& scenario, const std::filesystem::path& data);

/* An evening with one bump: quellans.dat, the event log, the report, the
** audit trail and accounts.dat all have something in them. */
void fill_data_dir(const std::filesystem::path& data);

/* The shipped option/message file with the line FROM replaced by TO (TO
** empty: the line removed). */
std::string edited_options(std::string_view from, std::string_view to);

/* A SQLite database made by SQL, as another program might leave it. */
void make_database(const std::filesystem::path& file, const char* sql);

bool one_line(const std::string& text);

}  // namespace wgs::testing

#endif
