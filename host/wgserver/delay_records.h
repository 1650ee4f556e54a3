/*
** `wgserver delay`: the callers the module's bumped-user file now delays,
** and forgiving one. The file is read and written through the keyed-file
** layer the host uses, so SQLite's locking keeps it whole while a host runs
** on the same data folder.
*/
#ifndef WGSERVER_DELAY_RECORDS_H
#define WGSERVER_DELAY_RECORDS_H

#include <cstdio>
#include <filesystem>
#include <string>

#include "runtime/host_runtime.h"

namespace wgs {

struct delay_board {
    std::filesystem::path data_dir;      /* holds quellans.dat and audit.log */
    std::filesystem::path modules_dir;   /* the shipped option file, when no edited one */
};

/* A line per record, in user-ID order: when he was bumped and until when
** his delay runs at `now`, or since when it is over. */
void list_delays(const delay_board& board, clock_seconds now, std::FILE* out);

/* Removes his record and audits it in audit.log at `now`. Throws bad_input
** when he has none; the file is then as it was. */
void lift_delay(const delay_board& board, const std::string& user_id, clock_seconds now, std::FILE* out);

}  // namespace wgs

#endif
