/* Option/message files and description files as a starting module reads them. */
#include "tests/host/runtime/runtime_fixture.h"

namespace rtest {
namespace {

class option_services : public runtime_test {
protected:
    /* Loads a module whose start-up opens quellans.mcv and runs `reads`. */
    void load_reading(std::function<void()> reads) {
        // The reads outlive this call in a static, which the init lambda can reach without a
        // capture. Each call replaces those of the one before.
        static std::function<void()> the_reads;
        the_reads = std::move(reads);
        script s;
        s.init = [] {
            open_config("quellans.mcv");
            the_reads();
        };
        start_and_load(s);
    }
    // Gives the text of the bad_input that stopped the load. The fallback text contains none of
    // the messages the tests look for, so a load that succeeds fails their checks; an exception of
    // another type passes through and fails the test.
    std::string load_error(std::function<void()> reads) {
        try {
            load_reading(std::move(reads));
        } catch (const wgs::bad_input& e) {
            return e.what();
        }
        return "no bad_input";
    }
};

TEST_F(option_services, readers_give_the_values_of_the_file_opened_last) {
    write_options("[options]\n2 = \"EXEMPT\"\n15 = 1\n17 = 250\n20 = true\n21 = false\n");
    std::string text;
    // Each number starts at -1, which no expected result equals, so a reader that did not run
    // shows up.
    int32_t reserve = -1, channel = -1;
    int16_t yes = -1, no = -1;
    // Capturing by reference is sound because the reads run during the load, before load_reading
    // returns.
    load_reading([&] {
        text = option_text(2);
        reserve = option_number(15, 0, 255);
        channel = option_channel(17, 0, 255);
        yes = option_yes_no(20);
        no = option_yes_no(21);
    });
    EXPECT_EQ(text, "EXEMPT");
    EXPECT_EQ(reserve, 1);
    EXPECT_EQ(channel, 250);
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 0);
}

TEST_F(option_services, the_sysops_copy_in_the_data_directory_comes_first) {
    const struct {
        bool in_data, in_modules;
        const char* found;
    } cases[] = {{true, true, "data"}, {false, true, "modules"}, {true, false, "data"}};
    for (const auto& c : cases) {
        // Both copies go first, or a file left by the previous case would decide this one.
        std::filesystem::remove(data_dir / "quellans.mcv");
        std::filesystem::remove(modules_dir / "quellans.mcv");
        if (c.in_data) write_file(data_dir / "quellans.mcv", "[options]\n2 = \"data\"\n");
        if (c.in_modules) write_file(modules_dir / "quellans.mcv", "[options]\n2 = \"modules\"\n");
        std::string found;
        load_reading([&] { found = option_text(2); });
        EXPECT_EQ(found, c.found);
    }
    std::filesystem::remove(data_dir / "quellans.mcv");
    std::filesystem::remove(modules_dir / "quellans.mcv");
    // With neither copy present the load stops in open_config, before the empty reads are run.
    EXPECT_NE(load_error([] {}).find("quellans.mcv: not found in the data directory"), std::string::npos);
}

TEST_F(option_services, a_given_config_file_and_overrides_win) {
    write_options("[options]\n2 = \"data\"\n");
    write_file(root / "other.mcv", "[options]\n2 = \"other\"\n15 = 1\n");
    // This file lies in neither directory searched, and its option 2 has to beat the "data" one
    // written above.
    setup.config_file = root / "other.mcv";
    // An override is written as it would stand in the file, so a text brings its own quotes.
    // Option 15 goes from 1 to 7, while option 3, which the file lacks, is added.
    setup.option_overrides = {{15, "7"}, {3, "\"WATCH\""}};
    std::string exempt, watcher;
    int32_t reserve = -1;
    load_reading([&] {
        exempt = option_text(2);
        watcher = option_text(3);
        reserve = option_number(15, 0, 255);
    });
    EXPECT_EQ(exempt, "other");
    EXPECT_EQ(watcher, "WATCH");
    EXPECT_EQ(reserve, 7);
}

TEST_F(option_services, a_bad_option_stops_the_load_naming_file_and_option) {
    // Options 15, 16 and 24 are each wrong in one reader's eyes: 300 is above 255, "20" is text
    // although its number would fit, and "25:00" is no HH:MM:SS time. Option 25 is good and serves
    // the last check.
    write_options("[options]\n15 = 300\n16 = \"20\"\n24 = \"25:00\"\n25 = \"06:00:00\"\n");
    // The last case passes decode_time a text that came from no option, so its message can name
    // neither file nor option.
    const struct {
        const char* what;
        std::function<void()> reads;
        const char* message;
    } cases[] = {
        {"out of bounds", [] { option_number(15, 0, 255); },
         "quellans.mcv: option 15: expected a whole number from 0 to 255, found 300"},
        {"wrong type", [] { option_number(16, 20, 300); }, "quellans.mcv: option 16: expected a whole number"},
        {"missing", [] { option_yes_no(20); }, "quellans.mcv: option 20: expected yes or no (true/false), found no such option"},
        {"bad time", [] { decode_time(option_text(24)); },
         "quellans.mcv: option 24: expected a time of day HH:MM:SS, found \"25:00\""},
        {"no option read", [] { decode_time("6 o'clock"); }, "decode_time: expected a time of day"},
    };
    for (const auto& c : cases) {
        const std::string message = load_error(c.reads);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
    uint16_t packed = 0;
    load_reading([&] { packed = decode_time(option_text(25)); });
    // The hour sits above the low 11 bits, which hold minutes and seconds and are zero here: 6 <<
    // 11 is 12288.
    EXPECT_EQ(packed, 6 << 11);
}

TEST_F(option_services, readers_need_an_open_file) {
    write_options("[options]\n2 = \"EXEMPT\"\n");
    // No module is loaded, so no file is open until the test opens one itself.
    start();
    EXPECT_THROW(option_text(2), wgs::bad_input);
    config_file* c = open_config("quellans.mcv");
    const char* exempt = option_text(2);
    close_config(c);
    EXPECT_THROW(option_text(2), wgs::bad_input);
    EXPECT_STREQ(exempt, "EXEMPT") << "a text read stays valid";
}

TEST_F(option_services, module_title_reads_the_description_file) {
    write_file(modules_dir / "QUELLANS.MDF", "name = \"Shipped Name\"\n");
    start();
    // Both titles are compared after the second call, so the first text must survive it. The
    // second call must also look for the file again, since the data directory's copy appears
    // between the two and takes precedence.
    const char* shipped = module_title("QUELLANS.MDF");
    write_file(data_dir / "QUELLANS.MDF", "name = \"Sysop's Name\"\n");
    const char* edited = module_title("QUELLANS.MDF");
    EXPECT_STREQ(shipped, "Shipped Name");
    EXPECT_STREQ(edited, "Sysop's Name");
    EXPECT_THROW(module_title("MISSING.MDF"), wgs::bad_input);
}

}  // namespace
}  // namespace rtest
