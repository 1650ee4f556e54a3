/*
** `wgserver dat`: a keyed data file's records, a line each, in key order.
*/
#ifndef WGSERVER_DAT_LISTING_H
#define WGSERVER_DAT_LISTING_H

#include <cstdio>
#include <filesystem>

namespace wgs {

/* Throws bad_input, leaving the file as it was, when it is missing or is
** not one of our keyed files. */
void list_data_file(const std::filesystem::path& file, std::FILE* out);

}  // namespace wgs

#endif
