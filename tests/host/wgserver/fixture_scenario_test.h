/*
** A test that runs wgserver on one of this folder's scenarios with the
** fixture module, in a data directory of its own.
*/
#ifndef TESTS_WGSERVER_FIXTURE_SCENARIO_TEST_H
#define TESTS_WGSERVER_FIXTURE_SCENARIO_TEST_H

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "wgserver_process.h"

namespace wgs::testing {

class fixture_scenario_test : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    finished run(const std::string& scenario) {
        return run_wgserver({"run", scenario_path(scenario).string(), "--data", data_.string(), "--modules",
                             fixture_modules_dir().string(), "--json"});
    }
    std::filesystem::path data_;
};

}  // namespace wgs::testing

#endif
