/*
** Why a SQLite call failed, for a one-line message: in the operating
** system's words where it has them ("No space left on device" says more
** than "database or disk is full").
*/
#ifndef WGS_SQLITE_FAILURE_H
#define WGS_SQLITE_FAILURE_H

#include <string>

struct sqlite3;

namespace wgs {

std::string sqlite_failure(sqlite3* db);

}  // namespace wgs

#endif
