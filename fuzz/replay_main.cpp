/*
** A plain main for a fuzz target: feeds it every file named on the command
** line, or every file in a folder named there, once each. Built with the
** ordinary compiler and the sanitizers, it keeps the corpus honest in the
** normal test run.
*/
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_target.h"

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; i++) {
        const std::filesystem::path p = argv[i];
        if (std::filesystem::is_directory(p)) {
            for (const auto& entry : std::filesystem::directory_iterator(p))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.push_back(p);
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs given\n");
        return 2;
    }
    for (const auto& input : inputs) {
        const std::string bytes = fuzz::read_whole(input);
        std::fprintf(stderr, "replay: %s\n", input.c_str());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
