# What `cmake --install` puts where, and the packages CPack makes of it:
# a Debian package on Linux (cpack -G DEB), a zip on Windows (cpack -G ZIP).
# Only the program and its manual page are installed; the tests, the
# benchmark and the fuzz targets never are.

include(GNUInstallDirs)

# The manual page's date: the commit's (see SOURCE_DATE_EPOCH above), so
# that two builds of it agree.
string(TIMESTAMP TOUR_DATE "%Y-%m-%d" UTC)

# The Debian package's changelog is kept by hand; a new version needs its
# entry there first.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
string(FIND "${changelog_top}" "tour (${PROJECT_VERSION}) " changelog_at)
if(NOT changelog_at EQUAL 0)
  message(FATAL_ERROR "packaging/changelog has no entry for version ${PROJECT_VERSION} at its top")
endif()

set(CPACK_PACKAGE_CONTACT "tour maintainers <maintainers@users.noreply.c-seed-605bc1bd.example>")

if(WIN32)
  # A zip a Windows user unpacks anywhere: the program and a short README
  # beside it, in Windows' line ends.
  install(TARGETS tour RUNTIME DESTINATION .)
  configure_file(packaging/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  install(TARGETS tour RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(man/tour.1.in tour.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/tour.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME tour)
set(CPACK_PACKAGE_VENDOR "tour maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
# The packages' files, dated and ordered the same in every build.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package-staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package-order.cmake)
set(CPACK_TOUR_SOURCE_DIR ${CMAKE_SOURCE_DIR})
set(CPACK_TOUR_SOURCE_DATE_EPOCH "${TOUR_SOURCE_DATE_EPOCH}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package-config.cmake)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # tour-<version>-win32.zip, holding tour.exe and README.txt and no folder.
  set(CPACK_SYSTEM_NAME win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION math)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
