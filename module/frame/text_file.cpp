/*
 * Opens text files for appending; a failure is audited under the host's expanded file name.
 */
#include "frame/text_file.h"

text_stream* open_for_append(const char* file, const char* title, const char* detail) {
    text_stream* stream = open_stream(file, "at");
    if (!stream) {
        char name[64];
        audit_entry(title, detail, full_file_name(1, file, name, sizeof name));
    }
    return stream;
}
