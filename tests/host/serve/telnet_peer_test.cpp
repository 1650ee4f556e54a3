/* The telnet side of a line, fed bytes as the network would bring them. */
#include <gtest/gtest.h>

#include <libtelnet.h>

#include "serve/telnet_peer.h"

namespace wgs {
namespace {

struct peer_fixture {
    explicit peer_fixture(size_t longest = 16)
        : peer(longest, {[this](std::string_view b) { wire += b; }, [this](std::string_view l) { lines.emplace_back(l); },
                         [this] { faults++; }}) {}
    void feed(std::string_view bytes) { peer.receive(bytes.data(), bytes.size()); }

    std::string wire;
    std::vector<std::string> lines;
    int faults = 0;
    telnet_peer peer;
};

const std::string iac(1, char(TELNET_IAC));

TEST(TelnetPeer, EndsALineAtEveryLineEndAClientSends) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"who\r\ntime\r\n", {"who", "time"}},
        {std::string("who\r\0time\r\0", 11), {"who", "time"}},
        {"who\ntime\n", {"who", "time"}},
        {"who\rtime\r", {"who", "time"}},
        {"\r\n\r\n", {"", ""}},
        {"\n\n", {"", ""}},
        {"bye", {}},
    };
    for (const auto& c : cases) {
        peer_fixture f;
        f.feed(c.bytes);
        EXPECT_EQ(f.lines, c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(TelnetPeer, LineEndsSplitAcrossReadsStillEndOneLine) {
    peer_fixture f;
    for (const char c : std::string("ANNA\r\nsecret\r")) f.feed(std::string_view(&c, 1));
    f.feed(std::string_view("\0", 1));
    f.feed("x\n");
    EXPECT_EQ(f.lines, (std::vector<std::string>{"ANNA", "secret", "x"}));
}

TEST(TelnetPeer, CutsALongLineAndKeepsTheNextWhole) {
    peer_fixture f(8);
    f.feed(std::string(5000, 'A') + "\r\nshort\r\n");
    EXPECT_EQ(f.lines, (std::vector<std::string>{"AAAAAAAA", "short"}));
}

TEST(TelnetPeer, BackspaceAndDeleteTakeBackTheByteBefore) {
    peer_fixture f;
    f.feed("whp\bo\r\ntimx\x7f" "e\r\n\b\b\r\n");
    EXPECT_EQ(f.lines, (std::vector<std::string>{"who", "time", ""}));
}

TEST(TelnetPeer, TakesCommandsAndOptionsOutOfTheTextAndUndoublesIac) {
    peer_fixture f;
    const std::string will_naws = iac + char(TELNET_WILL) + char(TELNET_TELOPT_NAWS);
    const std::string do_ttype = iac + char(TELNET_DO) + char(TELNET_TELOPT_TTYPE);
    f.feed("w" + will_naws + "h" + do_ttype + "o" + iac + iac + "\r\n");
    EXPECT_EQ(f.lines, (std::vector<std::string>{"who\xff"}));
    /* Options the host does not take are refused. */
    EXPECT_NE(f.wire.find(iac + char(TELNET_DONT) + char(TELNET_TELOPT_NAWS)), std::string::npos);
    EXPECT_NE(f.wire.find(iac + char(TELNET_WONT) + char(TELNET_TELOPT_TTYPE)), std::string::npos);
    EXPECT_EQ(f.faults, 0);
}

TEST(TelnetPeer, SendsLineFeedsAsCrLfDoublesIacAndKeepsTheBell) {
    peer_fixture f;
    f.peer.send_text("\aWarned\nbyte \xff end\n");
    EXPECT_EQ(f.wire, "\aWarned\r\nbyte \xff\xff end\r\n");
}

TEST(TelnetPeer, TurnsTheClientsEchoOffAndOnAgain) {
    peer_fixture f;
    f.peer.echo_off();
    EXPECT_EQ(f.wire, iac + char(TELNET_WILL) + char(TELNET_TELOPT_ECHO));
    f.feed(iac + char(TELNET_DO) + char(TELNET_TELOPT_ECHO));
    f.wire.clear();
    f.peer.echo_on();
    EXPECT_EQ(f.wire, iac + char(TELNET_WONT) + char(TELNET_TELOPT_ECHO));
}

TEST(TelnetPeer, SurvivesAStormOfOptionsAndRandomBytes) {
    peer_fixture f;
    std::string storm;
    for (int i = 0; i < 2000; i++) storm += iac + char(TELNET_WILL + i % 4) + char(i % 256);
    f.feed(storm);
    uint32_t x = 12345;
    std::string noise;
    for (int i = 0; i < 100000; i++) {
        x = x * 1103515245 + 12345;
        noise += char(x >> 24);
    }
    f.feed(noise);
    f.feed(iac + char(TELNET_SB) + std::string(100000, 'x'));
    for (const auto& l : f.lines) EXPECT_LE(l.size(), 16u);
}

}  // namespace
}  // namespace wgs
