#include <gtest/gtest.h>

#include <string>

#include "runtime/host_runtime.h"
#include "status_page/page_settings.h"
#include "tests/module/support/scratch_dir.h"

namespace {

using wgs::status::carries_token;
using wgs::status::parse_page_address;
using wgs::status::read_http_table;

struct address_case {
    const char* text;
    bool valid;
    const char* host;
    uint16_t port;
    bool loopback;
};

TEST(PageAddress, ReadsHostPortAndKnowsLoopback) {
    const address_case cases[] = {
        {"127.0.0.1:8080", true, "127.0.0.1", 8080, true},
        {"127.8.9.10:0", true, "127.8.9.10", 0, true},
        {"[::1]:0", true, "::1", 0, true},
        {"localhost:80", true, "localhost", 80, true},
        {"0.0.0.0:8080", true, "0.0.0.0", 8080, false},
        {"192.0.2.7:65535", true, "192.0.2.7", 65535, false},
        {"[::]:8080", true, "::", 8080, false},
        {"board.example:8080", true, "board.example", 8080, false},
        {"", false, "", 0, false},
        {"8080", false, "", 0, false},
        {"127.0.0.1:", false, "", 0, false},
        {":8080", false, "", 0, false},
        {"127.0.0.1:65536", false, "", 0, false},
        {"127.0.0.1:80x", false, "", 0, false},
        {"127.0.0.1:-1", false, "", 0, false},
        {"::1:8080", false, "", 0, false},
        {"[]:8080", false, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto a = parse_page_address(c.text);
        ASSERT_EQ(a.has_value(), c.valid);
        if (!a) continue;
        EXPECT_EQ(a->host, c.host);
        EXPECT_EQ(a->port, c.port);
        EXPECT_EQ(a->loopback, c.loopback);
    }
}

TEST(PageToken, BearerOrQueryMustMatchExactly) {
    const std::string token = "s3cret-token-0123456789";
    struct {
        const char* authorization;
        const char* query;
        bool passes;
    } cases[] = {
        {"", "", false},
        {"Bearer s3cret-token-0123456789", "", true},
        {"", "s3cret-token-0123456789", true},
        {"Bearer s3cret-token-012345678", "", false},     /* one short */
        {"Bearer s3cret-token-01234567890", "", false},   /* one long */
        {"Bearer S3cret-token-0123456789", "", false},
        {"bearer s3cret-token-0123456789", "", false},
        {"Basic s3cret-token-0123456789", "", false},
        {"s3cret-token-0123456789", "", false},
        {"Bearer wrong", "s3cret-token-0123456789", false}, /* the header, when given, is the answer */
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.authorization) + " | " + c.query);
        EXPECT_EQ(carries_token(c.authorization, c.query, token), c.passes);
    }
    EXPECT_FALSE(carries_token("Bearer ", "", ""));
}

class HttpTable : public ::testing::Test {
protected:
    wgs::status::page_settings read(const std::string& toml_text) {
        const toml::table top = toml::parse(toml_text);
        return read_http_table(*top["http"].as_table(), "board.toml", dir.path());
    }
    std::string fault(const std::string& toml_text) {
        try {
            read(toml_text);
        } catch (const wgs::bad_input& e) {
            return e.what();
        }
        return "no fault";
    }
    qtest::scratch_dir dir;
};

TEST_F(HttpTable, LoopbackNeedsNoToken) {
    const auto s = read("[http]\naddress = \"127.0.0.1:0\"\n");
    EXPECT_TRUE(s.address.loopback);
    EXPECT_FALSE(s.token);
}

TEST_F(HttpTable, TokenFileIsReadFromTheBoardFolderAndTrimmed) {
    qtest::write_file(dir.path() / "page.token", "  abcdefghijklmnop-qrst \nsecond line\n");
    const auto s = read("[http]\naddress = \"0.0.0.0:8080\"\ntoken_file = \"page.token\"\n");
    EXPECT_FALSE(s.address.loopback);
    EXPECT_EQ(s.token, "abcdefghijklmnop-qrst");
    /* Given on loopback too, it is asked for there as well. */
    EXPECT_EQ(read("[http]\naddress = \"127.0.0.1:0\"\ntoken_file = \"page.token\"\n").token, "abcdefghijklmnop-qrst");
}

TEST_F(HttpTable, FaultsNameTheFileTheLineAndWhatWasFound) {
    qtest::write_file(dir.path() / "short.token", "abc\n");
    qtest::write_file(dir.path() / "blank.token", "abcdefgh ijklmnopqrst\n");
    qtest::write_file(dir.path() / "empty.token", "");
    struct {
        const char* toml;
        const char* says;
    } cases[] = {
        {"[http]\naddress = \"0.0.0.0:8080\"\n",
         "board.toml:2: [http] address 0.0.0.0:8080 is not a loopback address: expected a token_file beside it"},
        {"[http]\naddress = \"[::]:8080\"\n", "is not a loopback address"},
        {"[http]\n", "board.toml:1: [http] expected a key \"address\", found none"},
        {"[http]\naddress = 8080\n", "board.toml:2: [http] address: expected host:port (a port of 0 takes a free one), found 8080"},
        {"[http]\naddress = \"127.0.0.1:99999\"\n", "found a text \"127.0.0.1:99999\""},
        {"[http]\naddress = \"127.0.0.1:0\"\nport = 8080\n", "board.toml:3: [http] unknown key \"port\""},
        {"[http]\naddress = \"127.0.0.1:0\"\ntoken_file = 5\n", "token_file: expected a file name, found 5"},
        {"[http]\naddress = \"127.0.0.1:0\"\ntoken_file = \"missing.token\"\n", "missing.token: cannot read the page's token file"},
        {"[http]\naddress = \"127.0.0.1:0\"\ntoken_file = \"short.token\"\n", "short.token: expected a token of 16 to 256"},
        {"[http]\naddress = \"127.0.0.1:0\"\ntoken_file = \"blank.token\"\n", "blank.token: expected a token"},
        {"[http]\naddress = \"127.0.0.1:0\"\ntoken_file = \"empty.token\"\n", "empty.token: cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toml);
        EXPECT_NE(fault(c.toml).find(c.says), std::string::npos) << fault(c.toml);
    }
}

}  // namespace
