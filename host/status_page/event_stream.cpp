/*
 * Streams board snapshots to browsers as server-sent events through libmicrohttpd. step() waits
 * for a newer snapshot and builds one frame, which hand() shares among the streams; the server's
 * callback read() copies it out in blocks and suspends the connection when nothing is left. One
 * mutex guards the list and the streams' fields. A stream holds at most the frame being sent and
 * one to follow, so a slow browser skips snapshots instead of queueing them.
 */
#include "status_page/event_stream.h"

#include <microhttpd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "status_page/snapshot_json.h"

namespace wgs::status {

struct event_streams::stream {
    event_streams& owner;
    MHD_Connection* connection;
    frame_ptr sending, next;
    size_t at = 0;                    /* bytes of `sending` already given */
    uint64_t version = 0;             /* of the newest snapshot given to it */
    bool suspended = false;
};

namespace {

/* Its server asks a stream for this much at a time, at most. */
constexpr size_t stream_block = 16 * 1024;

}  // namespace

std::string event_frame(const board_snapshot& s) {
    return fmt::format("id: {}\ndata: {}\n\n", s.version, snapshot_json(s));
}

event_streams::event_streams(const snapshot_publisher& publisher, const page_limits& limits)
    : publisher_(publisher), limits_(limits) {}

event_streams::~event_streams() = default;

MHD_Response* event_streams::open(MHD_Connection* connection) {
    std::lock_guard lock(mutex_);
    if (ending_ || streams_.size() >= limits_.event_streams)
        return nullptr;
    const auto latest = publisher_.latest();
    // Starting at the latest version makes hand() pass over the snapshot that the opening frame
    // already carries.
    auto s = std::make_unique<stream>(stream{*this, connection, nullptr, nullptr, 0, latest->version, false});
    /* The browser reconnects after a second when the stream breaks. */
    s->next = std::make_shared<const frame>(frame{latest->version, "retry: 1000\n\n" + event_frame(*latest)});
    // The response keeps a bare pointer to the stream, which stays valid as the list grows because
    // the list holds unique_ptrs. release() ends its life; if no response is made, `s` frees it
    // here.
    MHD_Response* r = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, stream_block, &read, s.get(), &release);
    if (r)
        streams_.push_back(std::move(s));
    return r;
}

ssize_t event_streams::read(void* cls, uint64_t, char* buf, size_t max) {
    stream& s = *static_cast<stream*>(cls);
    std::lock_guard lock(s.owner.mutex_);
    // A new frame is taken only when the last is fully sent, so events are never cut short. While
    // ending, the waiting frame is dropped but one half sent is finished.
    if (!s.sending || s.at == s.sending->text.size()) {
        s.sending = s.owner.ending_ ? nullptr : std::move(s.next);
        s.next.reset();
        s.at = 0;
    }
    if (!s.sending) {
        if (s.owner.ending_)
            return MHD_CONTENT_READER_END_OF_STREAM;
        /* Under the lock, so that hand() never resumes it before this. */
        s.suspended = true;
        MHD_suspend_connection(s.connection);
        return 0;
    }
    // With a max of 16384, a frame of 20000 bytes goes out as 16384 and then 3616.
    const size_t n = std::min(max, s.sending->text.size() - s.at);
    std::memcpy(buf, s.sending->text.data() + s.at, n);
    s.at += n;
    return static_cast<ssize_t>(n);
}

void event_streams::release(void* cls) {
    const stream* s = static_cast<const stream*>(cls);
    std::lock_guard lock(s->owner.mutex_);
    auto& all = s->owner.streams_;
    // This destroys the stream itself, so `s` must not be used afterwards; the mutex still held
    // belongs to the owner.
    all.erase(std::find_if(all.begin(), all.end(), [s](const auto& p) { return p.get() == s; }));
}

void event_streams::hand(const frame_ptr& f) {
    last_handed_ = clock::now();
    std::vector<MHD_Connection*> resumed;
    {
        std::lock_guard lock(mutex_);
        for (auto& s : streams_) {
            // Version 0 marks a heartbeat, given only to a stream with nothing waiting. A snapshot
            // goes to streams that have an older one: a stream at 7 passes over 7 and takes 8,
            // even in place of an unsent 7.
            if (f->version == 0 ? static_cast<bool>(s->next) : f->version <= s->version)
                continue;
            s->next = f;
            // The maximum keeps a heartbeat's 0 from setting the version back.
            s->version = std::max(s->version, f->version);
            if (s->suspended) {
                s->suspended = false;
                resumed.push_back(s->connection);
            }
        }
    }
    /* Outside the lock: a suspended connection stays open until resumed,
    ** and only the one who cleared its flag resumes it. */
    for (MHD_Connection* c : resumed)
        MHD_resume_connection(c);
}

void event_streams::step(clock::time_point until) {
    const auto heartbeat_due = last_handed_ + limits_.heartbeat;
    if (const auto s = publisher_.wait_newer(seen_, std::min(until, heartbeat_due))) {
        seen_ = s->version;
        // With nobody listening no frame is built; a stream opened later starts from the
        // publisher's latest snapshot.
        if (open_count() == 0)
            return;
        hand(std::make_shared<const frame>(frame{s->version, event_frame(*s)}));
        std::this_thread::sleep_for(limits_.least_gap);
    } else if (clock::now() >= heartbeat_due) {
        static const auto heartbeat = std::make_shared<const frame>(frame{0, ":\n\n"});
        hand(heartbeat);
    }
}

// Suspended connections are resumed so that read() is called again and can report the end of the
// stream. The wait lasts until release() has emptied the list or the time is up, so streams may
// still be open on return.
void event_streams::end(std::chrono::milliseconds within) {
    std::vector<MHD_Connection*> resumed;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        for (auto& s : streams_)
            if (s->suspended) {
                s->suspended = false;
                resumed.push_back(s->connection);
            }
    }
    for (MHD_Connection* c : resumed)
        MHD_resume_connection(c);
    const auto deadline = clock::now() + within;
    while (open_count() > 0 && clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

size_t event_streams::open_count() const {
    std::lock_guard lock(mutex_);
    return streams_.size();
}

}  // namespace wgs::status
