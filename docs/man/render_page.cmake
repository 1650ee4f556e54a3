# cmake -DSCDOC=... -DGZIP=... -DPAGE=out/name.N -DSOURCES="a.scd|b.scd" -P render_page.cmake
# Joins the page's sources in order, renders them with scdoc into PAGE and
# compresses a copy into PAGE.gz for installing (-n: no name or time in it).
string(REPLACE "|" ";" sources "${SOURCES}")
set(joined "")
foreach(source IN LISTS sources)
    file(READ ${source} text)
    string(APPEND joined "${text}\n")
endforeach()
file(WRITE ${PAGE}.scd "${joined}")
execute_process(COMMAND ${SCDOC} INPUT_FILE ${PAGE}.scd OUTPUT_FILE ${PAGE}
    RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "scdoc: ${PAGE}: ${errors}")
endif()
execute_process(COMMAND ${GZIP} -9nc ${PAGE} OUTPUT_FILE ${PAGE}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip: ${PAGE}: failed")
endif()
