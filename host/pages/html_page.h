/*
** One self-contained HTML page: headings, paragraphs, tables and charts,
** with Chart.js inlined, so that it opens offline and fetches nothing.
** Every text given is escaped; the page holds no markup but its own.
*/
#ifndef WGSERVER_PAGES_HTML_PAGE_H
#define WGSERVER_PAGES_HTML_PAGE_H

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pages {

struct table {
    std::string caption;
    std::vector<std::string> head;               /* the first names the rows */
    std::vector<std::vector<std::string>> rows;  /* the first cell of each names it */
};

struct series {
    std::string label;
    std::vector<double> values;   /* one per label on the x axis */
    bool reference = false;       /* a level to compare with, drawn dashed */
};

struct chart {
    enum kind_t { line, bar } kind = line;
    std::string title;
    std::string x_title, y_title;
    std::vector<std::string> x_labels;
    std::vector<series> lines;
};

class html_page {
public:
    explicit html_page(std::string title);

    void heading(std::string_view text);
    void paragraph(std::string_view text);
    void add(const table& t);
    void add(const chart& c);

    std::string document() const;

private:
    std::string title_;
    std::string body_;
    int charts_ = 0;
};

/* Throws wgs::bad_input when the file cannot be written. */
void write_page(const std::filesystem::path& file, const html_page& page);

/* The same fault ahead of a long run: a folder that is missing or closed
** to us, or a folder where the page should go. */
void check_page_file(const std::filesystem::path& file);

}  // namespace pages

#endif
