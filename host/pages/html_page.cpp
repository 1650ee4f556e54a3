/*
 * Builds a page as one growing string of markup and writes it out whole. The heading, paragraph
 * and add methods append to the body in the order they are called, escaping text as it goes in, so
 * the body must never be escaped again. A chart becomes a canvas followed by its configuration as
 * JSON; document() wraps the body in the head and, when there are charts, adds the library and a
 * short script that draws them. check_page_file can be called early to find faults that would
 * otherwise show only when write_page runs.
 */
#include "pages/html_page.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "pages/chart_js.h"
#include "pages/html_text.h"
#include "runtime/file_modes.h"
#include "runtime/host_runtime.h"

namespace pages {

namespace {

constexpr std::string_view style = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; max-width: 72em; }
h1 { font-size: 1.4em; } h2 { font-size: 1.15em; margin-top: 1.6em; }
table { border-collapse: collapse; margin: 0.6em 0 1em; font-size: 0.9em; }
caption { text-align: left; font-weight: bold; padding-bottom: 0.3em; }
th, td { border: 1px solid #bbb; padding: 0.15em 0.5em; text-align: right; }
th:first-child, td:first-child { text-align: left; }
thead th { background: #eee; }
figure { margin: 1em 0; max-width: 60em; }
)";

/* The page's own inlined style and script, and nothing from anywhere else. */
constexpr std::string_view page_policy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; "
    "form-action 'none'";

/* Draws each chart from the JSON block that follows its canvas. */
constexpr std::string_view draw_charts = R"(
for (const block of document.querySelectorAll('script.chart')) {
  new Chart(block.previousElementSibling, JSON.parse(block.textContent));
}
)";

// Lines beyond the eighth start again at the first colour, so index 8 looks like index 0.
constexpr std::array<std::string_view, 8> colours = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                                     "#9467bd", "#8c564b", "#e377c2", "#7f7f7f"};

// An empty title is switched off rather than drawn as a blank strip.
nlohmann::json axis(const std::string& title, bool from_zero) {
    nlohmann::json a = {{"title", {{"display", !title.empty()}, {"text", title}}}};
    if (from_zero) a["beginAtZero"] = true;
    return a;
}

// Translates a chart into the configuration object that the Chart constructor takes. The y axis
// starts at zero for both kinds of chart, so heights can be compared.
nlohmann::json config_of(const chart& c) {
    nlohmann::json datasets = nlohmann::json::array();
    for (size_t i = 0; i < c.lines.size(); i++) {
        const series& s = c.lines[i];
        const std::string_view colour = s.reference ? "#555555" : colours[i % colours.size()];
        // Points are hidden once the x axis has more than 40 labels, where they would run
        // together; at 40 they are still drawn.
        nlohmann::json d = {{"label", s.label}, {"data", s.values}, {"borderColor", colour},
                            {"backgroundColor", colour}, {"pointRadius", c.x_labels.size() > 40 ? 0 : 3},
                            {"borderWidth", 2}};
        if (s.reference) d["borderDash"] = {6, 4};
        // In a bar chart a reference level overrides the chart's type for its own dataset, so that
        // it lies across the bars as a line.
        if (s.reference && c.kind == chart::bar) d["type"] = "line";
        datasets.push_back(std::move(d));
    }
    return {{"type", c.kind == chart::line ? "line" : "bar"},
            {"data", {{"labels", c.x_labels}, {"datasets", datasets}}},
            {"options",
             {{"animation", false},
              {"aspectRatio", 2.5},
              {"plugins", {{"title", {{"display", true}, {"text", c.title}}}, {"legend", {{"position", "bottom"}}}}},
              {"scales", {{"x", axis(c.x_title, false)}, {"y", axis(c.y_title, true)}}}}}};
}

}  // namespace

// The title is kept unescaped because document() escapes it separately for the title element;
// escaping the stored copy would double the references there.
html_page::html_page(std::string title) : title_(std::move(title)) {
    body_ += fmt::format("<h1>{}</h1>\n", escaped(title_));
}

void html_page::heading(std::string_view text) { body_ += fmt::format("<h2>{}</h2>\n", escaped(text)); }

void html_page::paragraph(std::string_view text) { body_ += fmt::format("<p>{}</p>\n", escaped(text)); }

void html_page::add(const table& t) {
    body_ += "<table>\n";
    if (!t.caption.empty()) body_ += fmt::format("<caption>{}</caption>\n", escaped(t.caption));
    body_ += "<thead><tr>";
    for (const std::string& h : t.head) body_ += fmt::format("<th>{}</th>", escaped(h));
    body_ += "</tr></thead>\n<tbody>\n";
    for (const auto& row : t.rows) {
        body_ += "<tr>";
        // The first cell of a row is a header cell, which is also what the style sheet aligns to
        // the left.
        for (size_t i = 0; i < row.size(); i++)
            body_ += i == 0 ? fmt::format("<th scope=\"row\">{}</th>", escaped(row[i]))
                            : fmt::format("<td>{}</td>", escaped(row[i]));
        body_ += "</tr>\n";
    }
    body_ += "</tbody>\n</table>\n";
}

/* The chart's texts go to Chart.js, which draws them on the canvas: they
** are never markup, and the JSON that carries them cannot end its script. */
void html_page::add(const chart& c) {
    // The replace handler substitutes bytes that are not valid UTF-8; with the default handler
    // dump() would throw on them.
    const std::string config =
        script_safe(config_of(c).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    // The script element must stay directly after the canvas, because the drawing script finds the
    // canvas as its previous sibling. Ids count from 1, and the same counter tells document()
    // whether any chart was added.
    body_ += fmt::format("<figure><canvas id=\"chart-{}\" role=\"img\" aria-label=\"{}\"></canvas>"
                         "<script type=\"application/json\" class=\"chart\">{}</script></figure>\n",
                         ++charts_, escaped(c.title), config);
}

std::string html_page::document() const {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    out += fmt::format("<meta http-equiv=\"Content-Security-Policy\" content=\"{}\">\n", page_policy);
    out += fmt::format("<title>{}</title>\n<style>{}</style>\n</head>\n<body>\n", escaped(title_), style);
    out += body_;
    // Scripts come after the body so that the canvases and their JSON exist when they run, and the
    // library comes before the code that uses it. A page without charts leaves both out.
    if (charts_ > 0) out += fmt::format("<script>\n{}\n</script>\n<script>{}</script>\n", chart_js_source(), draw_charts);
    out += "</body>\n</html>\n";
    return out;
}

namespace {

wgs::bad_input page_fault(const std::filesystem::path& file, const std::string& why) {
    return wgs::bad_input(fmt::format("{}: cannot write the page: {}", file.string(), why));
}

}  // namespace

void check_page_file(const std::filesystem::path& file) {
    const auto fault = [&](const std::string& why) { return page_fault(file, why); };
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) throw fault("it is a folder");
    // A bare file name has no parent path, so the current folder is checked instead.
    const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
    if (!std::filesystem::is_directory(folder, ec)) throw fault("no such folder");
    // Both rights on the folder matter, since the page is written as a new file and renamed there;
    // the rights of an existing page are not what counts.
    if (access(folder.c_str(), W_OK | X_OK) != 0) throw fault(std::strerror(errno));
}

/* Written aside and renamed, so that a page that cannot be finished
** leaves an earlier one as it was. */
void write_page(const std::filesystem::path& file, const html_page& page) {
    if (const auto why = wgs::replace_whole_file(file, page.document())) throw page_fault(file, *why);
}

}  // namespace pages
