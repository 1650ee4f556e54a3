/*
** Who a caller is, for the limits per address: an IPv4 address on its own,
** an IPv6 address by its /64 (one site's network), and an IPv4-mapped IPv6
** address as the IPv4 address it carries. Both families are kept as 16
** bytes, IPv4 mapped, so that one key and one range type serve both.
*/
#ifndef WGSERVER_CALLER_ADDRESS_H
#define WGSERVER_CALLER_ADDRESS_H

#include <array>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

namespace wgs {

struct caller_key {
    std::array<unsigned char, 16> bytes{};
    auto operator<=>(const caller_key&) const = default;
};

caller_key caller_of(const asio::ip::address& a);
/* "192.0.2.7", "2001:db8:1:2::/64": as the audit trail names a caller. */
std::string caller_text(const caller_key& k);

/* A network of either family, such as 127.0.0.0/8 or ::1. */
class address_range {
public:
    /* "A.B.C.D", "A.B.C.D/N", an IPv6 address, with or without "/N";
    ** nothing when it is not one. */
    static std::optional<address_range> of(std::string_view text);
    bool contains(const asio::ip::address& a) const;
    bool operator==(const address_range&) const = default;

private:
    std::array<unsigned char, 16> bytes_{};
    int bits_ = 0;                    /* of the 128, IPv4 ranges counted mapped */
};

/* "127.0.0.1:2323", "[::1]:2323": as events name an end of a connection. */
std::string endpoint_text(const asio::ip::tcp::endpoint& e);

/* 127.0.0.0/8 and ::1. */
std::vector<address_range> loopback_ranges();

}  // namespace wgs

#endif
