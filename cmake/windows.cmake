# The Windows build (MinGW-w64, see cmake/mingw-w64-*.cmake): the libraries
# Debian has no MinGW packages for, and wine to run what the build made.

# GoogleTest and ERFA, built from Debian's sources into the build folder.
set(VELNO_WINDOWS_DEPS ${PROJECT_BINARY_DIR}/deps)
# A build without tests needs no GoogleTest.
set(deps_options)
if(NOT BUILD_TESTING)
    set(deps_options --no-googletest)
endif()
execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/tools/build-windows-deps ${CMAKE_TOOLCHAIN_FILE}
            ${VELNO_WINDOWS_DEPS} ${deps_options}
    RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
    message(FATAL_ERROR "tools/build-windows-deps failed (${deps_result})")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${VELNO_WINDOWS_DEPS})
list(APPEND CMAKE_PREFIX_PATH ${VELNO_WINDOWS_DEPS})
set(ENV{PKG_CONFIG_LIBDIR} "${VELNO_WINDOWS_DEPS}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")

# Tests, and the test discovery that runs at build time, go through wine in
# a prefix of this build's own (never ~/.wine); tools/wine-run makes the
# prefix and keeps one wineserver running for it.
set(VELNO_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/wine-run ${VELNO_WINEPREFIX})
endif()

# i686 or x86_64, as the checks and the Visual C++ tools name them.
string(REGEX REPLACE "-.*" "" VELNO_WINDOWS_ARCH ${CMAKE_SYSTEM_PROCESSOR})

# Windows names its modules without the "lib" of ELF libraries.
set(CMAKE_SHARED_LIBRARY_PREFIX "")
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _USE_MATH_DEFINES
                        _WIN32_WINNT=0x0601)
enable_language(RC)
# What the Win32 backend (platform/win32) calls beyond KERNEL32.
# velno_winsock and ws2_32: the library's network links
# (platform/win32/socket_device_win32.cpp).
set(VELNO_PLATFORM_LIBRARIES comctl32 user32 velno_winsock ws2_32)
