#include "runtime/sqlite_failure.h"

#include <cerrno>
#include <cstring>

#include <sqlite3.h>

namespace wgs {

/* SQLite keeps no error number for a full disk, the one failure that it
** reports as SQLITE_FULL here (no page limit is set). */
std::string sqlite_failure(sqlite3* db) {
    const int code = sqlite3_errcode(db) & 0xff;
    const int os = sqlite3_system_errno(db);
    if (code == SQLITE_FULL)
        return std::strerror(ENOSPC);
    if (os != 0 && (code == SQLITE_IOERR || code == SQLITE_CANTOPEN))
        return std::strerror(os);
    return sqlite3_errmsg(db);
}

}  // namespace wgs
