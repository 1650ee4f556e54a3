/* Chart.js, as the build found it, to inline into a page. */
#ifndef WGSERVER_PAGES_CHART_JS_H
#define WGSERVER_PAGES_CHART_JS_H

#include <string_view>

namespace pages {

std::string_view chart_js_source();

}  // namespace pages

#endif
