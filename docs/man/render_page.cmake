# cmake -DSCDOC=... -DGZIP=... -DPAGE=out/name.N -DSOURCES="a.scd|b.scd" -DTOP=source-tree -P render_page.cmake
# Joins the page's sources in order, renders them with scdoc into PAGE and
# compresses a copy into PAGE.gz for installing (-n: no name or time in it).
#
# The page's date is the source's, never the build's, so that two builds of
# one source give the same page: SOURCE_DATE_EPOCH when it is set, else the
# last commit's when TOP is a git checkout of its own, else the date of the
# top entry of TOP/packaging/changelog.

# Seconds since 1970 for the page's date, into VAR.
function(source_date var)
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
        if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
            message(FATAL_ERROR "SOURCE_DATE_EPOCH: expected whole seconds since 1970, found \"$ENV{SOURCE_DATE_EPOCH}\"")
        endif()
        set(${var} $ENV{SOURCE_DATE_EPOCH} PARENT_SCOPE)
        return()
    endif()
    find_program(GIT git)
    if(GIT)
        execute_process(COMMAND ${GIT} -C ${TOP} rev-parse --show-toplevel
            OUTPUT_VARIABLE checkout OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
        # Only TOP's own history: a source tree unpacked inside another
        # checkout takes that checkout's commits for none of its own.
        file(REAL_PATH ${TOP} top)
        if(status EQUAL 0 AND checkout STREQUAL top)
            execute_process(COMMAND ${GIT} -C ${TOP} log -1 --format=%ct
                OUTPUT_VARIABLE seconds OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
            if(status EQUAL 0 AND seconds MATCHES "^[0-9]+$")
                set(${var} ${seconds} PARENT_SCOPE)
                return()
            endif()
        endif()
    endif()
    set(changelog ${TOP}/packaging/changelog)
    file(STRINGS ${changelog} trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" when "${trailer}")
    execute_process(COMMAND date -u -d "${when}" +%s
        OUTPUT_VARIABLE seconds OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT seconds MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${changelog}: expected a top entry ending \" -- NAME <MAIL>  DATE\", found \"${trailer}\"")
    endif()
    set(${var} ${seconds} PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" sources "${SOURCES}")
set(joined "")
foreach(source IN LISTS sources)
    file(READ ${source} text)
    string(APPEND joined "${text}\n")
endforeach()
file(WRITE ${PAGE}.scd "${joined}")
source_date(seconds)
set(ENV{SOURCE_DATE_EPOCH} ${seconds})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${PAGE}.scd OUTPUT_FILE ${PAGE}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "scdoc: ${PAGE}: ${errors}")
endif()
execute_process(COMMAND ${GZIP} -9nc ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip: ${PAGE}: failed")
endif()
