/* The status page: one HTML document with its style and script inlined. */
#ifndef WGS_PAGE_HTML_H
#define WGS_PAGE_HTML_H

#include <string_view>

namespace wgs::status {

std::string_view status_page_html();

}  // namespace wgs::status

#endif
