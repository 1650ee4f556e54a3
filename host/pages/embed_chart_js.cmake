# Writes OUTPUT, a C++ source whose chart_js_source() is the bytes of INPUT.
# A script that holds "</script" would end the page's script element early.
file(READ ${INPUT} text)
string(TOLOWER "${text}" lowered)
string(FIND "${lowered}" "</script" at)
if(NOT at EQUAL -1)
    message(FATAL_ERROR "${INPUT} holds </script and cannot be inlined into a page")
endif()
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUTPUT}
    "#include \"pages/chart_js.h\"\n"
    "namespace pages {\n"
    "namespace { const char bytes[] = {${bytes}}; }\n"
    "std::string_view chart_js_source() { return {bytes, sizeof bytes}; }\n"
    "}\n")
