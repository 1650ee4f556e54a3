/*
** `wgserver serve BOARD`: the live host, until SIGINT or SIGTERM; with the
** sysop's status page when the board file has an [http] table.
*/
#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include <asio/post.hpp>

#include "runtime/as_found_guard.h"
#include "serve/board_file.h"
#include "serve/console_commands.h"
#include "serve/evening_recorder.h"
#include "serve/live_host.h"
#include "status_page/page_settings.h"
#include "status_page/status_page_plugin.h"
#include "wgserver/command.h"

namespace wgs {

namespace {

std::unique_ptr<status::status_page_plugin> status_page_of(const board_config& board) {
    if (!board.http)
        return nullptr;
    status::page_settings page{board.http->host, board.http->port, std::nullopt};
    if (board.http->token_file)
        page.token = status::read_token_file(*board.http->token_file);
    return std::make_unique<status::status_page_plugin>(std::move(page), status::page_limits{}, board.http->where);
}

/* The page's server asks the host until it stops, so it stops before the
** host goes, however the evening ends. */
struct page_stopper {
    status::status_page_plugin* page;
    ~page_stopper() {
        if (page)
            page->stop_serving();
    }
};

/* The page's actions are the console's, carried out on the host thread
** and audited as asked by "the page". A host that does not answer in time
** (it is stopping) leaves the action undone; one that drops it unanswered
** (going down) has not done it. */
constexpr auto page_action_wait = std::chrono::seconds(5);

status::page_answer act_for_the_page(live_host& host, const std::vector<std::string>& words) {
    auto answer = std::make_shared<std::promise<control_answer>>();
    auto told = answer->get_future();
    asio::post(host.io(), [&host, words, answer] {
        console_answer(host.actions(), words, "the page", [answer](const control_answer& a) { answer->set_value(a); });
    });
    if (told.wait_for(page_action_wait) != std::future_status::ready)
        return {false, "the board did not answer in time"};
    try {
        const control_answer a = told.get();
        return {a.status == 0, a.text};
    } catch (const std::future_error&) {
        return {false, "the board went down before it was done"};
    }
}

}  // namespace

command add_serve_command(CLI::App& app) {
    struct words {
        std::filesystem::path board_file;
        serve_options options{"wgserver-data", default_modules_dir(), false, std::nullopt};
        std::optional<std::filesystem::path> record;
    };
    auto given = std::make_shared<words>();
    auto* serve = app.add_subcommand("serve", "serve the board's lines to telnet callers until SIGINT or SIGTERM");
    serve->add_option("BOARD", given->board_file, "the board file")->required();
    serve->add_option("--data", given->options.data_dir, "the data directory (the host's working directory)")
        ->capture_default_str();
    serve->add_option("--modules", given->options.modules_dir, "where NAME.DLL and its files are")
        ->capture_default_str();
    serve->add_flag("--json", given->options.json, "one JSON object per event");
    serve->add_option("--record", given->record, "write the evening to this file as a scenario that run replays");
    return {serve, [given] {
                board_config board = read_board_file(given->board_file);
                /* A board that cannot start leaves its data folder, and the
                ** recording, as it found them. */
                as_found_guard as_found(std::filesystem::absolute(given->options.data_dir));
                std::optional<as_found_guard> recording;
                if (given->record) recording.emplace(std::filesystem::absolute(*given->record));
                /* Absolute: the host works in its data directory. */
                given->options.board_file = std::filesystem::absolute(given->board_file);
                const auto page = status_page_of(board);   /* a bad token file stops it before anything is written */
                std::unique_ptr<evening_recorder> recorder;
                std::unique_ptr<live_host> host;
                try {
                    if (given->record) recorder = std::make_unique<evening_recorder>(*given->record);
                    serve_observers plug_ins;
                    if (recorder) plug_ins.add(*recorder);
                    if (page) plug_ins.add(*page);
                    host = std::make_unique<live_host>(std::move(board), given->options, stdout, std::move(plug_ins));
                } catch (...) {
                    host_abandon();
                    throw;
                }
                as_found.keep();
                if (recording) recording->keep();
                /* A wrong token is a failed log-on of its address, and a penalised
                ** address is refused by the page as by the lines. */
                if (page)
                    page->set_callers({[&host = *host](const asio::ip::address& a) {
                                           return !host.penalties().may_call(a, penalty_box::clock::now());
                                       },
                                       [&host = *host](const asio::ip::address& a) { host.post_failed_logon(a); },
                                       [&host = *host](const std::vector<std::string>& words) {
                                           return act_for_the_page(host, words);
                                       }});
                const page_stopper stops_before_the_host{page.get()};
                host->run();
            }};
}

}  // namespace wgs
