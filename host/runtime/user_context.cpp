/* The current-user context: whom the host is serving while a module runs. */
#include "runtime/runtime_internal.h"

namespace wgs {

user_context save_context() { return {current_channel, current_account, current_flags}; }

void restore_context(const user_context& c) {
    current_channel = c.channel;
    current_account = c.account;
    current_flags = c.flags;
}

void serve(int16_t index) {
    account_record& a = state().channels[index].account;
    restore_context({index, &a, a.flags});
}

void serve_nobody() { restore_context({-1, nullptr, 0}); }

}  // namespace wgs
