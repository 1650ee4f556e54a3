#include "serve/accounts/secret_text.h"

#include <sodium.h>

namespace wgs {

secret_text::secret_text(std::string_view text) {
    for (const char c : text)
        if (!push_back(c))
            break;
}

secret_text::secret_text(secret_text&& other) noexcept {
    *this = std::move(other);
}

secret_text& secret_text::operator=(secret_text&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = other.bytes_;
        size_ = other.size_;
        overflowed_ = other.overflowed_;
        other.wipe();
    }
    return *this;
}

secret_text::~secret_text() {
    wipe();
}

bool secret_text::push_back(char c) {
    if (size_ == capacity) {
        overflowed_ = true;
        return false;
    }
    bytes_[size_++] = c;
    return true;
}

void secret_text::pop_back() {
    if (size_ > 0)
        bytes_[--size_] = 0;
}

void secret_text::wipe() {
    sodium_memzero(bytes_.data(), bytes_.size());
    size_ = 0;
    overflowed_ = false;
}

bool same_secret(const secret_text& a, const secret_text& b) {
    /* The whole buffers are compared, so the time does not depend on where
    ** the texts first differ; bytes past the size are zero in both. */
    return a.size() == b.size() && a.fits() == b.fits() &&
           sodium_memcmp(a.view().data(), b.view().data(), secret_text::capacity) == 0;
}

}  // namespace wgs
