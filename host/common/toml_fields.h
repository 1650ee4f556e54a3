/*
** The fields of a host program's TOML file (a traffic model, a board file),
** each read with one complaint on a fault: "FILE:LINE: key: expected ...,
** found ...", thrown as bad_input.
*/
#ifndef WGSERVER_TOML_FIELDS_H
#define WGSERVER_TOML_FIELDS_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "runtime/host_runtime.h"

namespace wgs {

class toml_fields {
public:
    explicit toml_fields(std::string label) : label_(std::move(label)) {}

    [[noreturn]] void fail(const toml::node& at, std::string_view what) const;
    [[noreturn]] void expected(const toml::node& at, std::string_view key, std::string_view what) const;
    void only_keys(const toml::table& t, std::string_view where, std::initializer_list<std::string_view> keys) const;
    const toml::node& required(const toml::table& t, std::string_view where, std::string_view key) const;

    int64_t integer(const toml::node& n, std::string_view key, int64_t lo, int64_t hi) const;
    const std::string& text(const toml::node& n, std::string_view key) const;
    /* Channel numbers and ranges "A-B", from `lowest` up to 65535, in index
    ** order, each once, at most 32767 of them. */
    std::vector<uint16_t> channels(const toml::node& n, std::string_view key, int lowest) const;
    /* Option number = value; each value keeps its TOML form, which is how
    ** the host takes it, and its place "FILE:LINE", which a fault names. */
    std::vector<option_override> overrides(const toml::node& n, std::string_view key) const;

    const std::string& label() const { return label_; }

private:
    std::string label_;
};

}  // namespace wgs

#endif
