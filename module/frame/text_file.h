/* Opening the module's own text files: the event log and the report. */
#ifndef QUELLANS_TEXT_FILE_H
#define QUELLANS_TEXT_FILE_H

#include "host_services.h"

/* Opens FILE for appending. When it cannot be opened, the audit trail gets
** TITLE and DETAIL, whose one %s is the name as the host expands it, and
** the result is null: the caller goes on without the file. */
text_stream* open_for_append(const char* file, const char* title, const char* detail);

#endif
