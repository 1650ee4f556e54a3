/*
** A keyed data file: fixed-length records in a SQLite database, one file
** each. Key 0 is the zero-terminated text at the start of a record, cut at
** the record length when it has no terminator there; keys are unique.
*/
#ifndef WGS_KEYED_FILE_H
#define WGS_KEYED_FILE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/host_runtime.h"

struct sqlite3;
struct sqlite3_stmt;

namespace wgs {

class keyed_file {
public:
    /* Opens the file, creating it with this record length when missing.
    ** Throws bad_input naming the file when it is not such a database or
    ** was made with another record length. A file that is not ours is
    ** never modified; a creation that fails leaves no file. A throwaway file is this connection's alone until it
    ** is closed. */
    static std::unique_ptr<keyed_file> open(const std::filesystem::path& path, size_t record_length,
                                            durability kept = durability::durable);
    /* Opens an existing file of any record length; never creates. */
    static std::unique_ptr<keyed_file> open_existing(const std::filesystem::path& path);
    /* The same for listing: reads only, and leaves nothing beside the file.
    ** Every write through it fails. */
    static std::unique_ptr<keyed_file> open_read_only(const std::filesystem::path& path);

    ~keyed_file();
    keyed_file(const keyed_file&) = delete;
    keyed_file& operator=(const keyed_file&) = delete;

    size_t record_length() const;
    const std::filesystem::path& path() const;
    bool read_equal(std::string_view key, void* buffer);  /* remembers the record as last read */
    bool insert(const void* record);  /* false on a duplicate key (older record stays) or a failed write */
    bool erase_last_read();           /* false if none, or the write failed */
    void clear();
    /* The writes from here to commit() are one transaction: a durable file
    ** syncs its log once for them all, and one closed before commit() is
    ** left as it was. A throwaway file's writes are one transaction already. */
    void begin();
    bool commit();   /* false when the file did not take them */
    std::vector<std::vector<uint8_t>> records() const;  /* in key order */
    const std::string& last_error() const;  /* why the last failed write failed */
    /* The last failed write failed for want of room on the disk: it may go
    ** through once there is room again. */
    bool last_failure_was_room() const;
    /* It failed because another program held the file's lock. */
    bool last_failure_was_lock() const;
    /* Whether a write waits for another program's lock (it does at first)
    ** or fails at once. */
    void wait_for_locks(bool wait);
    /* A throwaway file's writes since the last call, put in the file, and
    ** the file unlocked for other programs until the next write; false when
    ** the writes could not be put there. */
    bool write_out();

private:
    keyed_file(std::filesystem::path path, sqlite3* db, size_t record_length);
    static std::unique_ptr<keyed_file> adopt_checked(const std::filesystem::path& path, sqlite3*& db,
                                                     std::string_view how);
    void prepare_statements();
    void hold_transaction();
    void note_failure(std::string why);

    std::filesystem::path path_;
    sqlite3* db_;
    size_t record_length_;
    durability kept_ = durability::durable;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* clear_ = nullptr;
    sqlite3_stmt* all_ = nullptr;
    std::string last_read_;
    bool have_last_read_ = false;
    std::string last_error_;
    bool failed_for_room_ = false, failed_for_lock_ = false;
    bool made_index_ = false;   /* the log's index was made for this reader */
};

}  // namespace wgs

#endif
