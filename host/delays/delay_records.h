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
#include <functional>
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

/* Writes one audit entry; throws bad_input when it cannot. */
using audit_writer = std::function<void(const std::string& title, const std::string& detail)>;

/* Removes his record and audits it; the answer for the sysop, one line.
** `open_audit` is called once his record is found and before it is
** removed: a lift that cannot be audited is no lift. Throws bad_input when
** he has none or it cannot be audited; the file is then as it was. */
std::string lift_delay(const delay_board& board, const std::string& user_id,
                       const std::function<audit_writer()>& open_audit);

/* `wgserver delay lift` on a board's folder: audited in its audit.log at `now`. */
void lift_delay_in_folder(const delay_board& board, const std::string& user_id, clock_seconds now, std::FILE* out);

}  // namespace wgs

#endif
