# The Windows packages: `cmake --build --preset windows --target windows_package`
# (after the build) writes package/velno-<version>-win64.zip and
# package/velno-<version>-win64-setup.exe (win32 for the i686 preset).
if(VELNO_WINDOWS_ARCH STREQUAL "i686")
    set(VELNO_PACKAGE_ARCH win32)
else()
    set(VELNO_PACKAGE_ARCH win64)
endif()
set(VELNO_PACKAGE_NAME velno-${PROJECT_VERSION}-${VELNO_PACKAGE_ARCH})
add_custom_target(windows_package
    COMMAND ${PROJECT_SOURCE_DIR}/tools/package-windows ${PROJECT_BINARY_DIR} ${PROJECT_VERSION}
            ${VELNO_PACKAGE_ARCH}
    COMMENT "Packaging ${VELNO_PACKAGE_NAME} (zip and setup program)"
    VERBATIM)
add_dependencies(windows_package velno velno-host velno_msvc_import_library telescopectl
                 lx200 nexstar simulator)
# The Alpaca server and driver, where cpp-httplib and nlohmann-json were
# found, and skywatcher.drv, where ERFA was.
foreach(optional_target velno-alpaca alpaca skywatcher)
    if(TARGET ${optional_target})
        add_dependencies(windows_package ${optional_target})
    endif()
endforeach()

if(BUILD_TESTING)
    set(package_dir ${PROJECT_BINARY_DIR}/package)
    add_test(NAME package.setup
        COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/package_test.sh
                ${PROJECT_SOURCE_DIR}/tools/wine-run ${VELNO_WINEPREFIX}
                ${package_dir}/${VELNO_PACKAGE_NAME}-setup.exe ${VELNO_PACKAGE_ARCH}
                ${VELNO_MSVC_HOST_DIR}/msvc_host.exe ${VELNO_FIXTURE_DIR}/fixture_managed.drv)
    add_test(NAME package.cmake_consumer
        COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/package_consumer_test.sh
                ${package_dir}/${VELNO_PACKAGE_NAME} ${CMAKE_TOOLCHAIN_FILE}
                ${PROJECT_SOURCE_DIR}/tools/wine-run ${VELNO_WINEPREFIX})
    set_tests_properties(package.setup package.cmake_consumer PROPERTIES
        SKIP_RETURN_CODE 77 TIMEOUT 400 RUN_SERIAL ON)
endif()
