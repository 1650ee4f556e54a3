/*
** `wgserver dat FILE`: a keyed data file's records.
*/
#include <memory>

#include "wgserver/command.h"
#include "wgserver/dat_listing.h"

namespace wgs {

command add_dat_command(CLI::App& app) {
    auto file = std::make_shared<std::filesystem::path>();
    auto* dat = app.add_subcommand("dat", "list the records of a keyed data file");
    dat->add_option("FILE", *file, "the keyed data file")->required();
    return {dat, [file] { list_data_file(*file, stdout); }};
}

}  // namespace wgs
