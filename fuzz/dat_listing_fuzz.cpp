/*
** A keyed data file of random bytes, listed as `wgserver dat` lists it:
** every record or one line saying why not, and the file, whatever it
** holds, left as it was with nothing made beside it.
*/
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "runtime/host_runtime.h"
#include "wgserver/dat_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto file = fuzz::write_scratch("quellans.dat", input);
    fuzz::remove_side_files(file);
    try {
        static std::FILE* sink = std::fopen("/dev/null", "w");
        wgs::list_data_file(file, sink);
    } catch (const wgs::bad_input& e) {
        fuzz::require_one_line(e.what());
    }
    if (fuzz::read_whole(file) != input)
        fuzz::broken("listing changed the file", file.string());
    if (fuzz::has_side_files(file))
        fuzz::broken("listing left a file beside it", file.string());
    return 0;
}
