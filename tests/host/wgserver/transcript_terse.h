/*
** A --json event in one short line with every field it carries, so that a
** whole transcript can be compared with what a test expects:
**   "01/15/24 18:00:00 output 1 ALICE | Welcome, ALICE.\n | 1(ALICE)"
*/
#ifndef TESTS_WGSERVER_TRANSCRIPT_TERSE_H
#define TESTS_WGSERVER_TRANSCRIPT_TERSE_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wgs::testing {

std::string terse(const nlohmann::json& e);
std::vector<std::string> terse(const std::vector<nlohmann::json>& events);

}  // namespace wgs::testing

#endif
