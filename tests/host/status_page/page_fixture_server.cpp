/*
** The status page served with made-up boards, for the browser tests of the
** page alone: prints "address HOST:PORT" and then publishes the next board
** of its list at each line read from standard input; ends at end of input.
*/
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/civil_clock.h"
#include "status_page/page_server.h"

namespace {

using namespace wgs::status;

std::vector<board_snapshot> boards() {
    const wgs::clock_seconds now = *wgs::clock_of({2024, 6, 14, 19, 42, 10});
    board_snapshot quiet;
    quiet.now = now;
    for (uint16_t n = 1; n <= 8; ++n) quiet.lines.push_back({n, line_state::free, "", "", 0, true, false});
    quiet.lines.push_back({9, line_state::free, "", "", 0, false, false});
    quiet.lines[0] = {1, line_state::online, "ANNA", "DEMO", 754, true, false};
    quiet.lines[1] = {2, line_state::online, "<b>BERT</b><script>document.title='owned'</script>", "MEMBER", 3723, true, false};
    quiet.lines[2] = {3, line_state::logging_on, "(logging on)", "", 0, true, false};
    quiet.lines[8] = {9, line_state::in_program, "CARL", "", 65, false, false};
    quiet.guard = guard_state{1, 8, 7, 3, true};
    quiet.today = {12, 3, 2, 1};
    quiet.delayed = {{"DORA", now + 1500}};
    quiet.recent = {{now - 60, "06/14/24 19:41:10  logon        1  ANNA"},
                    {now - 5, "06/14/24 19:42:05  connect      3"}};

    board_snapshot warned = quiet;
    warned.now = now + 1;
    warned.lines[0].warned = true;
    warned.lines[0].online_seconds = 755;
    warned.today.warnings = 4;
    warned.recent.push_back({now + 1, "06/14/24 19:42:11  output       1  ANNA  <BEL>You will be disconnected..."});
    return {quiet, warned};
}

}  // namespace

int main() {
    snapshot_publisher publisher;
    const auto list = boards();
    publisher.publish(list[0]);
    page_server server(publisher, {"127.0.0.1", 0, std::nullopt});
    server.start();
    std::cout << "address " << server.address() << std::endl;
    std::string line;
    for (size_t next = 1; std::getline(std::cin, line); ++next)
        publisher.publish(list[next % list.size()]);
    server.stop();
    return 0;
}
