# The fuzz targets, what each links and which of wgserver's own sources it
# takes. Included by fuzz/ (libFuzzer, clang) and by tests/reliability (a
# replay of each corpus in the normal test build).
set(QUELLAN_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(quellan_fuzz_targets option_file message_render scenario scenario_run keyed_file dat_listing)
set(quellan_fuzz_libs_option_file quellans_core wgserver)
set(quellan_fuzz_libs_message_render wgserver)
set(quellan_fuzz_libs_scenario wgserver_run)
set(quellan_fuzz_libs_scenario_run wgserver_run)
set(quellan_fuzz_libs_keyed_file wgserver)
set(quellan_fuzz_libs_dat_listing wgserver_common wgserver)
set(quellan_fuzz_sources_dat_listing ${PROJECT_SOURCE_DIR}/host/wgserver/dat_listing.cpp)

# Adds executable EXE for fuzz target NAME, with the extra sources given.
function(quellan_fuzz_executable name exe)
    add_executable(${exe} ${QUELLAN_FUZZ_DIR}/${name}_fuzz.cpp ${QUELLAN_FUZZ_DIR}/fuzz_target.cpp
        ${quellan_fuzz_sources_${name}} ${ARGN})
    target_include_directories(${exe} PRIVATE ${PROJECT_SOURCE_DIR} ${QUELLAN_FUZZ_DIR})
    target_link_libraries(${exe} PRIVATE ${quellan_fuzz_libs_${name}})
    if(name STREQUAL "scenario_run")
        # Runs the real module library, as wgserver does.
        target_compile_definitions(${exe} PRIVATE QUELLAN_MODULES_DIR="${QUELLAN_MODULES_DIR}")
        add_dependencies(${exe} QUELLANS)
    endif()
endfunction()
