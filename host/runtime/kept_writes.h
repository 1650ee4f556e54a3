/*
** The writes of one keyed file that a full disk refused, kept in memory in
** their order until the file takes them. The file's records, as the host
** means them to be, are the file's with these writes on top: a read looks
** here first. While any is kept, a new write goes behind them, so that the
** file always takes them in the order they were made.
*/
#ifndef WGS_KEPT_WRITES_H
#define WGS_KEPT_WRITES_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/keyed_file.h"

namespace wgs {

class kept_writes {
public:
    enum class outcome { written, kept, refused };

    /* What the writes kept for one file may take, in bytes: past it a write
    ** is refused as the disk refused it. */
    static constexpr size_t most_bytes_kept = size_t{4} << 20;
    /* Kept writes put in the file before a new write: each is synced, and
    ** a long backlog put out at once would hold the host up. */
    static constexpr size_t most_at_once = 16;

    /* With keep_when_locked, a write another program's lock refuses is
    ** kept too, and a write never waits for a lock. */
    explicit kept_writes(keyed_file& file, size_t most_bytes = most_bytes_kept, bool keep_when_locked = false)
        : file_(file), most_bytes_(most_bytes), keep_when_locked_(keep_when_locked) {}
    const keyed_file& file() const { return file_; }

    /* The last kept write of KEY: the record it put, or an empty optional
    ** when it removed it. Null when none is kept for KEY. */
    const std::optional<std::string>* last_for(std::string_view key) const;

    /* Each first puts kept writes in the file, most_at_once of them at
    ** most; refused, last_error() says why (a record with the key, or none,
    ** or the file's own reason). */
    outcome insert(const void* record);
    outcome erase(std::string_view key);

    /* As many kept writes as the file takes now, MOST at most, in order,
    ** never waiting for another program's lock; true when none is left. A
    ** kept write that the file refuses for another reason than room or a
    ** lock can never go: it is dropped, and take_dropped() names it. */
    bool write_out(size_t most = SIZE_MAX);
    std::vector<std::string> take_dropped() { return std::exchange(dropped_, {}); }

    bool empty() const { return writes_.empty(); }
    size_t size() const { return writes_.size(); }
    /* The kept writes in order, each as "put KEY" or "removed KEY". */
    std::vector<std::string> names() const;
    const std::string& last_error() const { return last_error_; }

private:
    struct write {
        std::string key;
        std::optional<std::string> record;   /* none: the record is removed */
    };
    bool holds(std::string_view key);        /* as the host means the file to be */
    outcome keep(write w);
    bool put(const write& w);                /* false: the file refused it */
    bool insert_now(const void* record);     /* without waiting, when locked writes are kept */
    bool erase_now();
    bool may_keep() const;                   /* the file's last refusal is one to keep the write for */
    void drop_first();

    keyed_file& file_;
    size_t most_bytes_;
    bool keep_when_locked_;
    std::deque<write> writes_;
    uint64_t first_number_ = 0;              /* writes_.front()'s, counting every write kept */
    /* The number of each key's last kept write, so that a read finds it at once. */
    struct key_hash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::unordered_map<std::string, uint64_t, key_hash, std::equal_to<>> last_;
    size_t bytes_ = 0;
    std::string last_error_;
    std::vector<std::string> dropped_;
};

}  // namespace wgs

#endif
