# The test suites of the Windows build. They are the Linux suites' own
# sources; the few POSIX calls they make come from a small compatibility
# header, and what wine cannot honour is skipped under wine only, each with
# its reason (tests/support/wine.h).
add_compile_options(-include ${CMAKE_CURRENT_SOURCE_DIR}/support/win32/posix_compat.h)

set(VELNO_FIXTURE_DIR ${PROJECT_BINARY_DIR}/tests/fixture-drivers CACHE INTERNAL "")
add_subdirectory(fixtures)

add_library(velno_test_host STATIC support/test_host.cpp)
target_link_libraries(velno_test_host PUBLIC velno velno-host GTest::gtest)
target_include_directories(velno_test_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_compile_definitions(velno_test_host PRIVATE VELNO_FIXTURE_DIR="${VELNO_FIXTURE_DIR}")
add_dependencies(velno_test_host velno_fixtures)

# velno_windows_suite(<name> <sources>... LINK <libraries>...)
function(velno_windows_suite name)
    cmake_parse_arguments(SUITE "" "" "SOURCES;LINK" ${ARGN})
    add_executable(${name} ${SUITE_SOURCES})
    target_link_libraries(${name} PRIVATE ${SUITE_LINK} GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support
                                               ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE VELNO_FIXTURE_DIR="${VELNO_FIXTURE_DIR}")
    # Listed when ctest runs, so that building needs no wine.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST)
endfunction()

# The library's binary interface.
add_executable(declared_host abi/declared_host.cpp)
target_link_libraries(declared_host PRIVATE velno)
add_test(NAME abi.declared_host COMMAND declared_host)
find_program(VELNO_LLVM_UNDNAME NAMES llvm-undname llvm-undname-14 REQUIRED)
add_test(NAME abi.exports
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/abi/check_exports_pe.sh ${CMAKE_OBJDUMP}
            $<TARGET_FILE:velno> ${CMAKE_CURRENT_SOURCE_DIR}/abi/exports.expected
            ${VELNO_MSVC_EXPORTS} ${VELNO_WINDOWS_ARCH} ${VELNO_LLVM_UNDNAME})

# The Linux profile tests exercise POSIX files (links, modes, fork); the
# Windows file side has its own.
velno_windows_suite(platform_tests
    SOURCES windows/profile_win32_test.cpp support/test_host.cpp
    LINK velno_static velno-host)
velno_windows_suite(session_tests
    SOURCES session/binding_test.cpp session/operations_test.cpp session/session_test.cpp
            session/settings_test.cpp session/telescope_object_test.cpp
    LINK velno_test_host)
velno_windows_suite(serial_unit_tests
    SOURCES serial/line_settings_test.cpp serial/port_name_test.cpp
            serial/receive_ring_test.cpp support/test_host.cpp
    LINK velno_static velno-host)
# The network links over Winsock, against the scripted peer on loopback.
velno_windows_suite(network_link_tests
    SOURCES serial/network_link_test.cpp support/fake_network_peer.cpp
    LINK velno_test_host ws2_32)
velno_windows_suite(config_tests
    SOURCES config/configure_test.cpp config/dialog_listing_test.cpp
            config/dialog_handlers_test.cpp
    LINK velno_test_host)
include(config/described_drivers.cmake)

# Serial end to end: lx200.drv and nexstar.drv under wine against the Linux
# telescope-sim (from the Linux build) on COM ports of the prefix.
set(VELNO_LINUX_TELESCOPE_SIM ${PROJECT_SOURCE_DIR}/build/bin/telescope-sim
    CACHE FILEPATH "telescope-sim of a Linux build, for the serial end-to-end tests")
add_executable(serial_end_to_end_tests windows/serial_end_to_end_test.cpp)
target_link_libraries(serial_end_to_end_tests PRIVATE velno_test_host GTest::gtest_main)
target_include_directories(serial_end_to_end_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/session)
target_compile_definitions(serial_end_to_end_tests PRIVATE
    VELNO_BUILT_DRIVER_DIR="${VELNO_DRIVER_DIR}")
add_dependencies(serial_end_to_end_tests lx200 nexstar)
if(EXISTS ${VELNO_LINUX_TELESCOPE_SIM})
    add_test(NAME serial.end_to_end
        COMMAND ${PROJECT_SOURCE_DIR}/tools/with-simulators ${VELNO_LINUX_TELESCOPE_SIM}
                ${VELNO_WINEPREFIX} ${PROJECT_SOURCE_DIR}/tools/wine-run ${VELNO_WINEPREFIX}
                $<TARGET_FILE:serial_end_to_end_tests>)
    set_tests_properties(serial.end_to_end PROPERTIES TIMEOUT 400)
else()
    message(STATUS "No Linux telescope-sim at ${VELNO_LINUX_TELESCOPE_SIM}: "
                   "the serial end-to-end tests are not registered")
endif()

# The Win32 dialog, driven by xdotool on an X display: a host of its own in a
# folder with its drivers, as an installed host would be.
set(VELNO_DIALOG_HOST_DIR ${PROJECT_BINARY_DIR}/tests/dialog-host)
add_executable(dialog_host windows/dialog_host.cpp)
target_link_libraries(dialog_host PRIVATE velno)
set_target_properties(dialog_host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELNO_DIALOG_HOST_DIR})
add_dependencies(dialog_host velno_fixtures)
add_custom_command(TARGET dialog_host POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELNO_DIALOG_HOST_DIR}/drivers
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:velno> ${VELNO_DIALOG_HOST_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${VELNO_FIXTURE_DIR}/fixture.drv ${VELNO_FIXTURE_DIR}/fixture_managed.drv
            ${VELNO_FIXTURE_DIR}/described_alpha.drv ${VELNO_FIXTURE_DIR}/described_chinese.drv
            ${VELNO_DIALOG_HOST_DIR}/drivers)
add_test(NAME dialog.win32
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/dialog_test.sh
            ${PROJECT_SOURCE_DIR}/tools/wine-run ${VELNO_WINEPREFIX}
            ${VELNO_DIALOG_HOST_DIR}/dialog_host.exe ${PROJECT_BINARY_DIR}/dialog.png)
set_tests_properties(dialog.win32 PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 400 RUN_SERIAL ON)

# telescopectl.exe with simulator.drv (telescope-sim is POSIX-only).
add_test(NAME telescopectl.simulator
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows/telescopectl_test.sh
            ${PROJECT_SOURCE_DIR}/tools/wine-run ${VELNO_WINEPREFIX}
            $<TARGET_FILE:telescopectl> ${PROJECT_BINARY_DIR}/message-box.png)
set_tests_properties(telescopectl.simulator PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL ON)

# A host and a driver built for the Visual C++ ABI.
add_subdirectory(msvc)

# velno-alpaca.exe and alpaca.drv, where cpp-httplib and nlohmann-json were
# found: the server's pieces, the HTTP-level suite against the server run as
# a process, and alpaca.drv in a test process against that server, by
# address and by discovery (windows/alpaca_windows_test.cpp, which also
# asks for discovery over IPv4 and IPv6 with Winsock). Linux-only: the
# robustness suite (raw POSIX sockets), the sync suite (a copy of the server
# beside fixture drivers, without velno.dll), the chain through
# telescope-sim (pseudo-terminals) and alpaca.drv's own suite (its scripted
# telescope's discovery side is POSIX).
if(TARGET velno-alpaca AND TARGET alpaca)
    velno_windows_suite(alpaca_unit_tests SOURCES alpaca/alpaca_unit_test.cpp
        LINK velno_alpaca_parts)
    add_library(alpaca_test_support STATIC alpaca/alpaca_client.cpp
        alpaca/server_process_win32.cpp)
    target_include_directories(alpaca_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/alpaca)
    target_link_libraries(alpaca_test_support PUBLIC PkgConfig::HTTPLIB
        nlohmann_json::nlohmann_json)
    target_compile_definitions(alpaca_test_support PRIVATE
        VELNO_ALPACA_PATH="$<TARGET_FILE:velno-alpaca>")
    # One ctest entry for the whole suite: its HTTP tests share one server
    # process, which under wine takes about 40 s where a process per test
    # took four times that.
    add_executable(alpaca_http_tests alpaca/alpaca_http_test.cpp alpaca/alpaca_signals_test.cpp
        windows/alpaca_windows_test.cpp)
    target_link_libraries(alpaca_http_tests PRIVATE alpaca_test_support velno_test_host
        GTest::gtest_main)
    target_include_directories(alpaca_http_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support
                                                         ${PROJECT_SOURCE_DIR})
    target_compile_definitions(alpaca_http_tests PRIVATE
        VELNO_ALPACA_DRIVER="$<TARGET_FILE:alpaca>")
    add_dependencies(alpaca_http_tests velno-alpaca alpaca simulator)
    add_test(NAME alpaca.http COMMAND alpaca_http_tests)
    set_tests_properties(alpaca.http PROPERTIES TIMEOUT 300)
endif()
