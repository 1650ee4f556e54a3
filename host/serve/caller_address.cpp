/*
 * Brings addresses of both families to one 16-byte form, so that callers and ranges compare byte
 * for byte. mapped() gives that form and keep_bits() clears what lies beyond a prefix. A range is
 * masked when it is made, and contains() masks the address by the same length before comparing.
 */
#include "serve/caller_address.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace wgs {

namespace {

/* IPv4 within the mapped block ::ffff:0:0/96. */
constexpr int mapped_bits = 96;

std::array<unsigned char, 16> mapped(const asio::ip::address& a) {
    if (a.is_v4()) return asio::ip::make_address_v6(asio::ip::v4_mapped, a.to_v4()).to_bytes();
    return a.to_v6().to_bytes();
}

bool is_v4(const std::array<unsigned char, 16>& bytes) {
    return asio::ip::address_v6(bytes).is_v4_mapped();
}

// kept is how many leading bits of byte i stay. For bits = 100, bytes 0 to 11 keep all 8, byte 12
// keeps 4 (0xff00 >> 4 ends in 0xf0), and the rest become 0.
void keep_bits(std::array<unsigned char, 16>& bytes, int bits) {
    for (int i = 0; i < 16; i++) {
        const int kept = std::clamp(bits - 8 * i, 0, 8);
        bytes[size_t(i)] &= static_cast<unsigned char>(0xff00 >> kept);
    }
}

}  // namespace

caller_key caller_of(const asio::ip::address& a) {
    caller_key k{mapped(a)};
    // Mapped IPv4 stays whole: its first 64 bits are all zero, so cutting there would give every
    // IPv4 caller the same key.
    if (!is_v4(k.bytes)) keep_bits(k.bytes, 64);
    return k;
}

std::string caller_text(const caller_key& k) {
    const asio::ip::address_v6 a(k.bytes);
    if (a.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a).to_string();
    return a.to_string() + "/64";
}

std::optional<address_range> address_range::of(std::string_view text) {
    const size_t slash = text.find('/');
    asio::error_code ec;
    const auto a = asio::ip::make_address(std::string(text.substr(0, slash)), ec);
    if (ec) return std::nullopt;
    const int most = a.is_v4() ? 32 : 128;
    int bits = most;
    if (slash != std::string_view::npos) {
        const std::string_view n = text.substr(slash + 1);
        const auto [end, fault] = std::from_chars(n.data(), n.data() + n.size(), bits);
        // from_chars() stops at the first character that is no digit, so "8x" is caught by end
        // alone.
        if (n.empty() || fault != std::errc() || end != n.data() + n.size() || bits < 0 || bits > most) return std::nullopt;
    }
    address_range r;
    r.bytes_ = mapped(a);
    r.bits_ = a.is_v4() ? bits + mapped_bits : bits;
    keep_bits(r.bytes_, r.bits_);
    return r;
}

bool address_range::contains(const asio::ip::address& a) const {
    auto bytes = mapped(a);
    keep_bits(bytes, bits_);
    return bytes == bytes_;
}

std::string endpoint_text(const asio::ip::tcp::endpoint& e) {
    const auto a = e.address();
    /* fmt rather than +: GCC 12 at -O3 takes the chain of + for an overlapping copy. */
    if (a.is_v6()) return fmt::format("[{}]:{}", a.to_string(), e.port());
    return fmt::format("{}:{}", a.to_string(), e.port());
}

std::vector<address_range> loopback_ranges() { return {*address_range::of("127.0.0.0/8"), *address_range::of("::1")}; }

}  // namespace wgs
