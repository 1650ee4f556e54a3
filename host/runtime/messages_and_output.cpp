/*
** Messages and output. Compositions collect in the output buffer, relayed
** messages beside it, each with a note of the message and its arguments
** for the transcript, until the host sends them to a user or drops them.
*/
#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "runtime/message_format.h"
#include "runtime/runtime_internal.h"

namespace wgs {

namespace {

const char* const message_error = "wgserver message error";

void append_message(pending_text& into, int16_t n, const format_arg* args, size_t count) {
    const runtime& r = state();
    const config_file* source = r.config_stack.empty() ? nullptr : r.config_stack.back();
    const std::string* format = source ? source->options->message(n) : nullptr;
    if (!format) {
        into.text += fmt::format("[message {} missing]", n);
        host_audit(message_error,
                   source ? fmt::format("{}: message {} is missing", source->options->path().filename().string(), n)
                          : fmt::format("message {}: no message file is selected", n));
    } else {
        rendered out = render_format(*format, args, count);
        into.text += out.text;
        if (out.faulty)
            host_audit(message_error, fmt::format("{}: message {} has a conversion that does not match its arguments",
                                                  source->options->path().filename().string(), n));
    }
    message_use use{n, {}};
    for (size_t i = 0; i < count; i++) use.args.push_back(render_arg(args[i]));
    into.messages.push_back(std::move(use));
}

/* Sends the text to the user on the channel as one `output` event. */
void send(int16_t index, pending_text&& p) {
    const channel_slot* s = slot_at(index);
    if (!s || s->phase == line_phase::free || p.text.empty()) return;
    event e = new_event(event_type::output);
    e.channel = state().numbers[index];
    e.user = user_id_of(s->account);
    e.text = std::move(p.text);
    e.messages = std::move(p.messages);
    emit(std::move(e));
}

}  // namespace

void deliver_leftovers(int16_t index) {
    runtime& r = state();
    /* As send() would, with no text to send; most module calls leave none. */
    if (r.output.text.empty() && r.relayed.text.empty()) {
        discard_leftovers();
        return;
    }
    pending_text all = std::move(r.output);
    all.text += r.relayed.text;
    std::move(r.relayed.messages.begin(), r.relayed.messages.end(), std::back_inserter(all.messages));
    discard_leftovers();
    send(index, std::move(all));
}

void discard_leftovers() {
    state().output.clear();
    state().relayed.clear();
}

}  // namespace wgs

void compose_message_args(int16_t n, const format_arg* args, size_t count) {
    wgs::trace("compose_message");
    wgs::append_message(wgs::state().output, n, args, count);
}

void relay_message_args(int16_t n, const format_arg* args, size_t count) {
    wgs::trace("relay_message");
    wgs::append_message(wgs::state().relayed, n, args, count);
}

void append_output(const char* text) {
    wgs::trace("append_output");
    if (text) wgs::state().output.text += text;
}

void send_output_to_other(void) {
    wgs::trace("send_output_to_other");
    wgs::pending_text out = std::move(wgs::state().output);
    wgs::state().output.clear();
    wgs::send(other_channel, std::move(out));
}
