# The Debian package velno_<version>_<arch>.deb, made by CPack's DEB generator
# from the same install rules as `cmake --install` (tools/build-package runs
# it from the `package` preset: Release, prefix /usr, no tests). One package:
# the library, its drivers, the hosts and the development files travel
# together, because the drivers and hosts are built for exactly this
# libvelno.so and nothing else in the archive depends on it.
#
# Debian wants two files beside every package's contents: the copyright file
# (machine-readable, made here from LICENSE so the two cannot drift) and the
# changelog (packaging/debian/changelog, compressed with gzip -9n).

set(velno_debian_dir ${PROJECT_SOURCE_DIR}/packaging/debian)
set(velno_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/velno)
set(VELNO_PACKAGE_MAINTAINER "velno developers <velno@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# The changelog's newest entry names the version being packaged; a package
# whose changelog lags behind the project would describe another release.
function(velno_check_changelog_version changelog)
    file(STRINGS ${changelog} first_line LIMIT_COUNT 1)
    if(NOT first_line MATCHES "^velno \\(([^)]+)\\)")
        message(FATAL_ERROR "${changelog}: the first line is not a Debian changelog entry")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
        message(FATAL_ERROR "${changelog}: the newest entry is ${CMAKE_MATCH_1}, "
            "the project is ${PROJECT_VERSION}; add an entry for this release")
    endif()
endfunction()

# debian/copyright in the machine-readable format: the notice line of LICENSE
# becomes the Copyright field, its remaining text the Expat licence paragraph
# (indented by one space, blank lines written as " .").
function(velno_write_debian_copyright license output)
    file(READ ${license} text)
    if(NOT text MATCHES "Copyright \\(c\\) ([^\n]+)\n")
        message(FATAL_ERROR "${license}: no \"Copyright (c) ...\" line")
    endif()
    set(holder "${CMAKE_MATCH_1}")
    string(FIND "${text}" "Permission is hereby granted" start)
    string(SUBSTRING "${text}" ${start} -1 terms)
    string(STRIP "${terms}" terms)
    string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
    string(REPLACE "\n" "\n " terms "${terms}")
    file(WRITE ${output}
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
        "Upstream-Name: velno\n\n"
        "Files: *\n"
        "Copyright: ${holder}\n"
        "License: Expat\n"
        " ${terms}\n")
endfunction()

velno_check_changelog_version(${velno_debian_dir}/changelog)
velno_write_debian_copyright(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/copyright)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${velno_debian_dir}/changelog ${PROJECT_SOURCE_DIR}/LICENSE)
# -n leaves the name and time out of the gzip header, so the same changelog
# always packs to the same bytes.
execute_process(COMMAND gzip -9nc ${velno_debian_dir}/changelog
    OUTPUT_FILE ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${velno_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velno)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "velno developers")
set(CPACK_PACKAGE_CONTACT "${VELNO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELNO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Depends from the ELF files themselves (dpkg-shlibdeps), a shlibs file and
# the ldconfig trigger for libvelno.so.N.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg runs ldconfig once after all packages of a run through this trigger.
# (CPack also writes postinst/postrm scripts that call ldconfig for any
# library under /usr/lib; the second call is redundant and harmless.)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${velno_debian_dir}/triggers)
# indi_velno_telescope runs under indiserver, which indi-bin provides.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "indi-bin")
# The synopsis line is the project's DESCRIPTION; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "velno points and reads computerised telescopes for desktop astronomy
programs. A host program links libvelno.so and talks to the mount through
one telescope object; each protocol lives in a driver plug-in.
.
This package holds the library, its drivers (LX200, NexStar, a simulated
mount, INDI and Alpaca clients), the command-line host telescopectl, the
mount simulator telescope-sim, the INDI device program
indi_velno_telescope, the Alpaca server velno-alpaca, and the headers,
CMake package and pkg-config file for building hosts.")

include(CPack)
