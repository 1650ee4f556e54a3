/* Loading a module library from the modules directory. */
#include "tests/host/runtime/runtime_fixture.h"

namespace rtest {
namespace {

// Copies a real shared library into the modules directory and has the host open it by module name,
// run its start-up and call its slots. The file name and the start-up symbol are both derived from
// that name, and a failure in either comes back as bad_input. The tests compare events and error
// texts.
class loader : public runtime_test {
protected:
    void SetUp() override {
        runtime_test::SetUp();
        std::filesystem::copy_file(FIXTURE_LIBRARY, modules_dir / "FIXTURE.DLL");
    }
    std::string load_error(const std::string& name) {
        try {
            wgs::host_load(name);
        } catch (const wgs::bad_input& e) {
            return e.what();
        }
        // Contains none of the texts searched for, so a load that wrongly succeeds fails the
        // check.
        return "no bad_input";
    }
};

TEST_F(loader, a_library_is_opened_started_and_then_called) {
    start();
    wgs::host_load("FIXTURE");
    wgs::host_logon("ALICE", 1);
    EXPECT_EQ(transcript(), (std::vector<std::string>{"load FIXTURE Fixture Module",
                                                      "output 1 ALICE hello from the library", "logon 1 ALICE"}));
}

TEST_F(loader, a_missing_library_or_start_up_is_bad_input) {
    // The same library under another name opens, but it exports _INIT__FIXTURE and not
    // _INIT__OTHER.
    std::filesystem::copy_file(modules_dir / "FIXTURE.DLL", modules_dir / "OTHER.DLL");
    start();
    EXPECT_NE(load_error("NOPE").find("load NOPE: "), std::string::npos);
    EXPECT_NE(load_error("NOPE").find("NOPE.DLL"), std::string::npos);
    EXPECT_NE(load_error("OTHER").find("_INIT__OTHER"), std::string::npos);
    EXPECT_NE(load_error("../FIXTURE").find("is not a module name"), std::string::npos);
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace rtest
