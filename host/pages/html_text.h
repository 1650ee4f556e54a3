/*
** Text put into a page. Everything a page shows that came from a file (a
** model, an option file, a report) passes through here, so that markup in
** it is shown, never obeyed.
*/
#ifndef WGSERVER_PAGES_HTML_TEXT_H
#define WGSERVER_PAGES_HTML_TEXT_H

#include <string>
#include <string_view>

namespace pages {

/* The text as the transcript shows it (control characters and bytes above
** 127 in a visible form), with &, <, >, " and ' as character references. */
std::string escaped(std::string_view text);

/* A JSON text safe inside a <script> element: <, > and & as \u escapes,
** which JSON reads back as the same characters. */
std::string script_safe(std::string_view json);

}  // namespace pages

#endif
