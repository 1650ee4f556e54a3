/* The telnet side of a line, fed bytes as the network would bring them. */
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <libtelnet.h>

#include "serve/telnet_peer.h"

namespace wgs {
namespace {

// Gathers what the peer hands to its three callbacks. They capture this, so a fixture must stay
// where it was built. The default limit is 16 bytes a line.
struct peer_fixture {
    explicit peer_fixture(size_t longest = 16)
        : peer(longest, {[this](std::string_view b) { wire += b; },
                         [this](std::string_view l, bool cut) {
                             lines.emplace_back(l);
                             cuts.push_back(cut);
                         },
                         [this] { faults++; }}) {}
    // The peer calls back before receive returns, so a test may look at the gathered fields
    // straight after.
    void feed(std::string_view bytes) { peer.receive(bytes.data(), bytes.size()); }

    std::string wire;
    std::vector<std::string> lines;
    // Runs in step with lines: cuts[i] tells whether lines[i] lost its tail.
    std::vector<bool> cuts;
    int faults = 0;
    // Declared last, so that what its callbacks write to is built before it and destroyed after
    // it.
    telnet_peer peer;
};

// A string and not a char, so that iac + char(x) joins bytes; two chars would be added as numbers.
const std::string iac(1, char(TELNET_IAC));

TEST(TelnetPeer, EndsALineAtEveryLineEndAClientSends) {
    // The second case gives its length, 3 + 2 + 4 + 2 = 11, because a plain literal would stop at
    // the first NUL. The last has no line end, so nothing is handed over.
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
        // A fresh peer for each case, so that an unfinished line or a trailing CR can't run into
        // the next.
        peer_fixture f;
        f.feed(c.bytes);
        EXPECT_EQ(f.lines, c.lines) << testing::PrintToString(c.bytes);
    }
}

TEST(TelnetPeer, LineEndsSplitAcrossReadsStillEndOneLine) {
    peer_fixture f;
    // One byte a call: the peer has to remember between calls that a CR came last, or the LF after
    // it would end a second, empty line.
    for (const char c : std::string("ANNA\r\nsecret\r")) f.feed(std::string_view(&c, 1));
    f.feed(std::string_view("\0", 1));
    f.feed("x\n");
    // "x" without a NUL before it shows that the NUL was taken as the rest of the line end.
    EXPECT_EQ(f.lines, (std::vector<std::string>{"ANNA", "secret", "x"}));
}

TEST(TelnetPeer, CutsALongLineAndKeepsTheNextWhole) {
    peer_fixture f(8);
    f.feed(std::string(5000, 'A') + "\r\nshort\r\n");
    EXPECT_EQ(f.lines, (std::vector<std::string>{"AAAAAAAA", "short"}));
    EXPECT_EQ(f.cuts, (std::vector<bool>{true, false}));
}

TEST(TelnetPeer, TakesTheNextLineUpToTheLengthAskedThenCutsAsBefore) {
    // The limit asked for is 256: a line of exactly 256 is whole, one of 257 loses a byte and
    // counts as cut.
    const struct {
        size_t length;
        bool cut;
    } cases[] = {{200, false}, {256, false}, {257, true}, {5000, true}};
    for (const auto& c : cases) {
        peer_fixture f(128);
        f.feed("ANNA\r\n");
        // Asked for after "ANNA" is taken, so it holds for the p line alone; the 200 q's then meet
        // the old 128.
        f.peer.longest_next_line(256);
        f.feed(std::string(c.length, 'p') + "\r\n" + std::string(200, 'q') + "\r\n");
        ASSERT_EQ(f.lines.size(), 3u) << c.length;
        EXPECT_EQ(f.lines[1], std::string(std::min<size_t>(c.length, 256), 'p')) << c.length;
        EXPECT_EQ(f.cuts[1], c.cut) << c.length;
        EXPECT_EQ(f.lines[2], std::string(128, 'q')) << "the line after it is as long as before";
        EXPECT_TRUE(f.cuts[2]);
    }
}

TEST(TelnetPeer, TakesTheLengthAskedForALineTypedAhead) {
    std::vector<std::string> lines;
    // The handler is made before the peer is, so it reaches it through this pointer, set before
    // the first byte arrives.
    telnet_peer* peer_of_handler = nullptr;
    telnet_peer peer(16, {[](std::string_view) {},
                          [&](std::string_view l, bool) {
                              lines.emplace_back(l);
                              // Called from within receive, with the second line already in the
                              // same buffer. Its 40 bytes pass the limit of 16, so they come whole
                              // only if 64 counts at once.
                              if (lines.size() == 1) peer_of_handler->longest_next_line(64);
                          },
                          [] {}});
    peer_of_handler = &peer;
    const std::string both = "ANNA\r\n" + std::string(40, 'p') + "\r\n";
    peer.receive(both.data(), both.size());
    EXPECT_EQ(lines, (std::vector<std::string>{"ANNA", std::string(40, 'p')}));
}

TEST(TelnetPeer, DropsASubnegotiationPastTheLibrarysBufferUpToItsEnd) {
    const std::string sb = iac + char(TELNET_SB) + char(TELNET_TELOPT_NAWS);
    const std::string se = iac + char(TELNET_SE);
    const struct {
        size_t length;
    } cases[] = {{10}, {20000}, {100000}};
    for (const auto& c : cases) {
        peer_fixture f;
        // "wh" and "o" stand on either side of the subnegotiation and must join to "who"; the
        // "time" and its line end inside it are not text.
        f.feed("wh" + sb + std::string(c.length, 'x') + "time\r\n" + se + "o\r\n");
        // This one is spread over two calls, so the dropping has to carry on into the next until
        // its SE.
        f.feed(sb + std::string(c.length, 'y'));
        f.feed("bye\r\n" + se + "help\r\n");
        EXPECT_EQ(f.lines, (std::vector<std::string>{"who", "help"})) << c.length;
        EXPECT_EQ(f.faults, 0) << c.length;
    }
}

/* How often each of the given windows of the secret is in the process's
** writable memory. The secret itself is never in memory: only its bytes
** xor 0x5a are, and each window is matched as it is scanned. Memory is read
** a piece at a time into one buffer, wiped after each piece, so that the
** scan leaves no copy of what it saw. */
int copies_in_own_memory(const std::string& masked, const std::vector<size_t>& starts, size_t window) {
    constexpr size_t piece = size_t(1) << 20;
    // Each read runs window - 1 bytes into the next piece. A window across the border is thus
    // found, and found once: one that starts in the next piece lacks its last byte here.
    std::vector<char> seen(piece + window);
    std::ifstream maps("/proc/self/maps");
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        const size_t dash = range.find('-');
        const uintptr_t from = std::stoull(range.substr(0, dash), nullptr, 16);
        const uintptr_t to = std::stoull(range.substr(dash + 1), nullptr, 16);
        /* The sanitizers' shadow is terabytes of reserved pages: no heap. */
        if (perms.substr(0, 2) == "rw" && to - from <= (size_t(256) << 20) && line.find("[v") == std::string::npos)
            ranges.emplace_back(from, to);
    }
    const int mem = ::open("/proc/self/mem", O_RDONLY);
    EXPECT_GE(mem, 0);
    int found = 0;
    for (const auto& [from, to] : ranges)
        for (uintptr_t at = from; at < to; at += piece) {
            const size_t size = std::min<size_t>(piece + window - 1, to - at);
            const ssize_t got = ::pread(mem, seen.data(), size, off_t(at));
            for (const size_t start : starts) {
                const char first = char(masked[start] ^ 0x5a);
                // A failed read gives -1, taken as no bytes, so that piece adds nothing to the
                // count.
                const char* end = seen.data() + std::max<ssize_t>(got, 0);
                for (const char* p = seen.data(); p + window <= end; ++p) {
                    // Jumps to the next byte that could start a window. After a match or a miss
                    // the search goes on one byte further, so overlapping matches count too.
                    p = static_cast<const char*>(std::memchr(p, first, size_t(end - p)));
                    if (!p || p + window > end) break;
                    size_t i = 1;
                    while (i < window && p[i] == char(masked[start + i] ^ 0x5a)) ++i;
                    found += i == window;
                }
            }
            std::memset(seen.data(), 0, seen.size());
        }
    ::close(mem);
    // Summed over the windows: one full copy counts once for each start given.
    return found;
}

TEST(TelnetPeer, LeavesNoCopyOfALineTypedKeyByKeyOnceItIsTaken) {
    /* A 40-byte password, each byte xor 0x5a. */
    const std::string masked =
        "\x19\x35\x28\x28\x3f\x39\x2e\x77\x12\x35\x28\x29\x3f\x77\x18\x3b\x2e\x2e\x3f\x28"
        "\x23\x77\x09\x2e\x3b\x2a\x36\x3f\x77\x6e\x68\x77\x3b\x34\x3e\x77\x37\x35\x28\x3f";
    // With 12 bytes each they cover bytes 0 to 35 and overlap, so a copy that has lost part of
    // itself is still found if one window is left whole.
    const std::vector<size_t> windows{0, 8, 16, 24};
    size_t taken = 0;
    {
        // The handler keeps the length alone; a copy of the line would be found by the scan.
        telnet_peer peer(64, {[](std::string_view) {}, [&](std::string_view l, bool) { taken = l.size(); }, [] {}});
        peer.longest_next_line(64);
        for (const char m : masked) {
            char key = char(m ^ 0x5a);
            peer.receive(&key, 1);
            // The test's own copy of the key must go as well, or it could be left behind on the
            // stack.
            key = 0;
        }
        const char end = '\r';
        peer.receive(&end, 1);
        // Shows that the line did arrive; without it a count of 0 would prove little.
        EXPECT_EQ(taken, masked.size());
        EXPECT_EQ(copies_in_own_memory(masked, windows, 12), 0) << "while the peer lives";
    }
    EXPECT_EQ(copies_in_own_memory(masked, windows, 12), 0) << "once it is gone";
}

TEST(TelnetPeer, BackspaceAndDeleteTakeBackTheByteBefore) {
    peer_fixture f;
    // The literal is split after \x7f because the e would be read as one more hex digit. The two
    // backspaces on an empty line have nothing to take back.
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
    // WILL is refused with DONT and DO with WONT. Each is searched for, as both replies are in the
    // one wire string.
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
    // The client agrees, as a real one would, before the echo is turned back on.
    f.feed(iac + char(TELNET_DO) + char(TELNET_TELOPT_ECHO));
    // Leaves only what echo_on sends for the last check.
    f.wire.clear();
    f.peer.echo_on();
    EXPECT_EQ(f.wire, iac + char(TELNET_WONT) + char(TELNET_TELOPT_ECHO));
}

TEST(TelnetPeer, SurvivesAStormOfOptionsAndRandomBytes) {
    peer_fixture f;
    std::string storm;
    // Goes through WILL, WONT, DO and DONT in turn. As 4 divides 256, an option number meets the
    // same verb each time round.
    for (int i = 0; i < 2000; i++) storm += iac + char(TELNET_WILL + i % 4) + char(i % 256);
    f.feed(storm);
    uint32_t x = 12345;
    std::string noise;
    for (int i = 0; i < 100000; i++) {
        // Unsigned arithmetic wraps, so the noise is the same on every run. The top byte is used
        // because the low bits of such a generator repeat soon.
        x = x * 1103515245 + 12345;
        noise += char(x >> 24);
    }
    f.feed(noise);
    // A subnegotiation that is never ended, after whatever state the noise left.
    f.feed(iac + char(TELNET_SB) + std::string(100000, 'x'));
    // What the noise spells is not checked, only that no line passes the fixture's limit of 16.
    for (const auto& l : f.lines) EXPECT_LE(l.size(), 16u);
}

}  // namespace
}  // namespace wgs
