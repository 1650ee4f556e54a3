/*
** A password while it is in memory: a fixed buffer, so that no growth leaves
** a stray copy behind, wiped (sodium_memzero) when it goes. It cannot be
** copied; a move wipes the source.
*/
#ifndef WGSERVER_SECRET_TEXT_H
#define WGSERVER_SECRET_TEXT_H

#include <array>
#include <cstddef>
#include <string_view>

namespace wgs {

class secret_text {
public:
    /* The longest password the host takes, in bytes. */
    static constexpr size_t capacity = 256;

    secret_text() = default;
    /* The first `capacity` bytes of text; fits() says whether that was all. */
    explicit secret_text(std::string_view text);
    secret_text(secret_text&& other) noexcept;
    secret_text& operator=(secret_text&& other) noexcept;
    secret_text(const secret_text&) = delete;
    secret_text& operator=(const secret_text&) = delete;
    ~secret_text();

    /* Appends one byte; false (and nothing kept) once the text is full. */
    bool push_back(char c);
    void pop_back();
    /* What was offered was longer than the buffer, though not all of it
    ** reached the text. */
    void mark_overflowed() { overflowed_ = true; }
    void wipe();

    std::string_view view() const { return {bytes_.data(), size_}; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /* False when more bytes were offered than the buffer holds. */
    bool fits() const { return !overflowed_; }

private:
    std::array<char, capacity> bytes_{};
    size_t size_ = 0;
    bool overflowed_ = false;
};

/* Constant-time comparison, for the "asked twice" check. */
bool same_secret(const secret_text& a, const secret_text& b);

}  // namespace wgs

#endif
