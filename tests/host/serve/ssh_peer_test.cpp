/* The SSH channel's side of a line: lines as on telnet, the host's echo
** only for a caller with a terminal, CR LF on the way out. */
#include <gtest/gtest.h>

#include "serve/ssh/ssh_peer.h"

namespace wgs {
namespace {

struct ssh_fixture {
    explicit ssh_fixture(bool with_terminal)
        : terminal(with_terminal),
          peer(8, {[this](std::string_view b) { wire += b; }, [this](std::string_view l, bool) { lines.emplace_back(l); },
                   [] {}},
               [this] { return terminal; }) {}
    void feed(std::string_view bytes) { peer.receive(bytes.data(), bytes.size()); }

    bool terminal;
    std::string wire;
    std::vector<std::string> lines;
    ssh_peer peer;
};

TEST(SshPeer, EchoesAsATerminalWouldOnlyWhenTheCallerHasOne) {
    const struct {
        std::string typed;
        std::vector<std::string> lines;
        std::string echoed;   /* with a terminal */
    } cases[] = {
        {"who\r", {"who"}, "who\r\n"},
        {"wha\x7fo\r", {"who"}, "wha\b \bo\r\n"},
        {"\x7f\r", {""}, "\r\n"},                             /* nothing to take back: nothing rubbed out */
        {"abcdefghij\r", {"abcdefgh"}, "abcdefgh\r\n"},       /* what was cut was never shown */
        {"a\x1b[Ab\r", {"a\x1b[Ab"}, "a[Ab\r\n"},             /* control bytes are not echoed */
        {"who", {}, "who"},
    };
    for (const auto& c : cases) {
        ssh_fixture with(true), without(false);
        with.feed(c.typed);
        without.feed(c.typed);
        EXPECT_EQ(with.lines, c.lines) << testing::PrintToString(c.typed);
        EXPECT_EQ(without.lines, c.lines) << testing::PrintToString(c.typed);
        EXPECT_EQ(with.wire, c.echoed) << testing::PrintToString(c.typed);
        EXPECT_EQ(without.wire, "") << testing::PrintToString(c.typed);
    }
}

TEST(SshPeer, EchoOffHidesWhatIsTypedAndTextGoesOutWithCrLf) {
    ssh_fixture f(true);
    f.peer.echo_off();
    f.feed("hidden\r");
    EXPECT_EQ(f.wire, "");
    f.peer.echo_on();
    f.peer.send_text("one\ntwo\n\x07");
    EXPECT_EQ(f.wire, "one\r\ntwo\r\n\x07");
    EXPECT_EQ(f.lines, std::vector<std::string>{"hidden"});
}

}  // namespace
}  // namespace wgs
