/* Bounded text copies into the module's fixed-size fields. */
#ifndef QUELLANS_TEXT_COPY_H
#define QUELLANS_TEXT_COPY_H

#include <cstddef>
#include <cstring>

/* Copies at most N-1 characters of src and always ends dst with a zero;
** the bytes behind the text are zeroed too, so a record holds no leftovers. */
template <size_t N>
inline void copy_text(char (&dst)[N], const char* src) {
    const size_t n = strnlen(src, N - 1);
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, N - n);
}

#endif
