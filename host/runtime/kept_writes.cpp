/*
 * Puts records in a keyed file, or queues the change when the file lacks room or, if so
 * configured, is locked. insert and erase first drain some of the queue through write_out. Only
 * when that empties it do they go to the file directly; otherwise they check the key against queue
 * and file together and join the end. keep and drop_first hold the deque, the byte count and last_
 * in step.
 */
#include "runtime/kept_writes.h"

#include <cstring>

#include <fmt/format.h>

namespace wgs {

namespace {

/* keyed_file's own words for these refusals. */
const char* const duplicate_key = "a record with this key exists";
const char* const no_record = "the record read is no longer there";

/* What a kept write costs beyond its bytes. */
constexpr size_t write_overhead = 64;

std::string key_of(const void* record, size_t record_length) {
    const char* p = static_cast<const char*>(record);
    return std::string(p, strnlen(p, record_length));
}

std::string name_of(std::string_view key, bool put) { return fmt::format("{} {}", put ? "put" : "removed", key); }

}  // namespace

const std::optional<std::string>* kept_writes::last_for(std::string_view key) const {
    const auto it = last_.find(key);
    // Numbers run on as the front is dropped, so the difference is the index: with first_number_
    // 5, write 7 is at writes_[2].
    return it == last_.end() ? nullptr : &writes_[it->second - first_number_].record;
}

bool kept_writes::holds(std::string_view key) {
    // The newest kept write decides, whatever the file still holds: a kept removal means the key
    // is free.
    if (const auto* kept = last_for(key)) return kept->has_value();
    std::string record(file_.record_length(), '\0');
    return file_.read_equal(key, record.data());
}

bool kept_writes::may_keep() const {
    return file_.last_failure_was_room() || (keep_when_locked_ && file_.last_failure_was_lock());
}

bool kept_writes::insert_now(const void* record) {
    // With keep_when_locked_ a lock fails the insert at once; the wait is restored below for the
    // file's other users.
    file_.wait_for_locks(!keep_when_locked_);
    const bool written = file_.insert(record);
    file_.wait_for_locks(true);
    return written;
}

bool kept_writes::erase_now() {
    file_.wait_for_locks(!keep_when_locked_);
    const bool erased = file_.erase_last_read();
    file_.wait_for_locks(true);
    return erased;
}

kept_writes::outcome kept_writes::insert(const void* record) {
    write w{key_of(record, file_.record_length()),
            std::string(static_cast<const char*>(record), file_.record_length())};
    if (write_out(most_at_once)) {
        if (insert_now(record)) return outcome::written;
        last_error_ = file_.last_error();
        return may_keep() ? keep(std::move(w)) : outcome::refused;
    }
    // The file cannot see the queue, so a duplicate must be caught here, before the write is kept.
    if (holds(w.key)) {
        last_error_ = duplicate_key;
        return outcome::refused;
    }
    return keep(std::move(w));
}

kept_writes::outcome kept_writes::erase(std::string_view key) {
    if (write_out(most_at_once)) {
        std::string record(file_.record_length(), '\0');
        // This read also picks the record that erase_now deletes.
        if (!file_.read_equal(key, record.data())) {
            last_error_ = no_record;
            return outcome::refused;
        }
        if (erase_now()) return outcome::written;
        last_error_ = file_.last_error();
        return may_keep() ? keep({std::string(key), std::nullopt}) : outcome::refused;
    }
    if (!holds(key)) {
        last_error_ = no_record;
        return outcome::refused;
    }
    return keep({std::string(key), std::nullopt});
}

kept_writes::outcome kept_writes::keep(write w) {
    // A 100-byte record with a 2-byte key costs 166 bytes, its removal 66. drop_first must
    // subtract by the same sum.
    const size_t cost = w.key.size() + (w.record ? w.record->size() : 0) + write_overhead;
    if (bytes_ + cost > most_bytes_) {
        last_error_ = fmt::format("{}, and {} bytes of its writes are kept in memory already", last_error_, bytes_);
        return outcome::refused;
    }
    bytes_ += cost;
    // Taken before the push, so size() is the new write's index, and before the move empties
    // w.key.
    last_[w.key] = first_number_ + writes_.size();
    writes_.push_back(std::move(w));
    return outcome::kept;
}

/* A removal of a record that is gone already has nothing left to do. */
bool kept_writes::put(const write& w) {
    if (w.record) return file_.insert(w.record->data());
    std::string record(file_.record_length(), '\0');
    return !file_.read_equal(w.key, record.data()) || file_.erase_last_read();
}

void kept_writes::drop_first() {
    const write& w = writes_.front();
    bytes_ -= w.key.size() + (w.record ? w.record->size() : 0) + write_overhead;
    // A later write of the same key keeps its entry: if A is put as 3 and removed as 4, dropping 3
    // leaves last_ at 4.
    if (const auto it = last_.find(w.key); it != last_.end() && it->second == first_number_) last_.erase(it);
    writes_.pop_front();
    first_number_++;
}

bool kept_writes::write_out(size_t most) {
    if (writes_.empty()) return true;
    file_.wait_for_locks(false);
    for (size_t n = 0; n < most && !writes_.empty(); n++) {
        if (!put(writes_.front())) {
            if (file_.last_failure_was_room() || file_.last_failure_was_lock()) {
                last_error_ = file_.last_error();
                break;
            }
            const write& w = writes_.front();
            dropped_.push_back(fmt::format("{}: {}", name_of(w.key, w.record.has_value()), file_.last_error()));
        }
        // Reached by a write the file took and by one it can never take, so neither blocks those
        // behind it.
        drop_first();
    }
    file_.wait_for_locks(true);
    return writes_.empty();
}

std::vector<std::string> kept_writes::names() const {
    std::vector<std::string> out;
    for (const write& w : writes_) out.push_back(name_of(w.key, w.record.has_value()));
    return out;
}

}  // namespace wgs
