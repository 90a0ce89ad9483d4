# Install rules: the library, its two public headers' folder, velno-host, a
# CMake package config (find_package(velno)) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS velno velno-host EXPORT velnoTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES
    include/velno/telescope.h
    include/velno/host_application.h
    include/velno/driver_select_dialog.h
    driver/velno/driver.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velno)
install(EXPORT velnoTargets NAMESPACE velno:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/velno)

write_basic_package_version_file(${PROJECT_BINARY_DIR}/velnoConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
file(WRITE ${PROJECT_BINARY_DIR}/velnoConfig.cmake
    "include(\${CMAKE_CURRENT_LIST_DIR}/velnoTargets.cmake)\n")
install(FILES ${PROJECT_BINARY_DIR}/velnoConfig.cmake ${PROJECT_BINARY_DIR}/velnoConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/velno)

configure_file(${PROJECT_SOURCE_DIR}/cmake/velno.pc.in ${PROJECT_BINARY_DIR}/velno.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velno.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
