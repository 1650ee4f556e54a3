/*
** A keyed data file of random bytes, opened as the module opens
** quellans.dat and then used as the module uses it. A file that is refused
** must be left exactly as it was; one that opens must stand a look-up, an
** insertion, a deletion and a listing without a fault other than bad_input.
*/
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_target.h"
#include "runtime/host_runtime.h"
#include "runtime/keyed_file.h"

namespace {

constexpr size_t bumped_record = 34;

/* What the module does with the file, with a record made of the input. */
void use(wgs::keyed_file& f, std::string_view input) {
    uint8_t record[bumped_record] = {};
    std::memcpy(record, input.data(), std::min(input.size(), sizeof record));
    f.read_equal(std::string_view(reinterpret_cast<const char*>(record), sizeof record), record);
    f.erase_last_read();
    f.insert(record);
    f.read_equal("", record);
    (void)f.records();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto file = fuzz::write_scratch("quellans.dat", input);
    fuzz::remove_side_files(file);
    bool opened = false;
    try {
        auto f = wgs::keyed_file::open(file, bumped_record);
        opened = true;
        use(*f, input);
    } catch (const wgs::bad_input& e) {
        fuzz::require_one_line(e.what());
        if (!opened && fuzz::read_whole(file) != input)
            fuzz::broken("a refused file was changed", e.what());
    }
    return 0;
}
