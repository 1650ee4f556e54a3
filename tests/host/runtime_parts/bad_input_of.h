/* What a call says when it refuses its input, for comparing whole messages. */
#ifndef WGS_TEST_BAD_INPUT_OF_H
#define WGS_TEST_BAD_INPUT_OF_H

#include <functional>
#include <string>

#include "runtime/host_runtime.h"

/* The bad_input message of the call, or "(no error)" when it went through. */
inline std::string bad_input_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const wgs::bad_input& e) {
        return e.what();
    }
    return "(no error)";
}

#endif
