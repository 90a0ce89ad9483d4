# Parsing GoogleTest's header is about a fifth of compiling a test source:
# it is precompiled once per build and every test program reuses it.
#
# A reused header must be compiled with the test programs' own flags (GCC
# refuses one made with other -f options, -fPIE against -fPIC), so the
# header belongs to a small program of its own. Programs that link Qt are
# built -fPIC and keep their own parse. Under ccache (which refuses
# precompiled headers without extra settings) nothing is precompiled: a
# cached build gains nothing from it, a fresh build such as CI's does.
option(VELNO_PRECOMPILE_GTEST "Precompile GoogleTest's header for the test programs" ON)

# velno_share_gtest_pch(): every GoogleTest program defined in this folder
# and below reuses one precompiled GoogleTest header.
function(velno_share_gtest_pch)
    if(NOT VELNO_PRECOMPILE_GTEST OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
        return()
    endif()
    add_executable(velno_gtest_pch ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/support/gtest_pch_host.cpp)
    target_link_libraries(velno_gtest_pch PRIVATE GTest::gtest_main)
    target_precompile_headers(velno_gtest_pch PRIVATE <gtest/gtest.h>)
    velno_gtest_programs(programs ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(program ${programs})
        target_precompile_headers(${program} REUSE_FROM velno_gtest_pch)
    endforeach()
endfunction()

# velno_gtest_programs(<out> <folder>): the executables of <folder> and its
# subfolders that link GoogleTest directly and not Qt.
function(velno_gtest_programs out folder)
    set(found)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        get_target_property(links ${target} LINK_LIBRARIES)
        if(type STREQUAL "EXECUTABLE" AND links MATCHES "GTest::gtest" AND NOT links MATCHES "Qt6::"
           AND NOT target STREQUAL "velno_gtest_pch")
            list(APPEND found ${target})
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder ${subfolders})
        velno_gtest_programs(below ${subfolder})
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
