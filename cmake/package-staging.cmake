# Run by cpack after it has installed the files into its staging folder and
# before it packs them.
#
# The Debian package gets what Debian's policy asks of it and a plain
# install does without: the manual page compressed, and the copyright and
# changelog in /usr/share/doc/tour. gzip -n leaves out the name and time,
# so that the compressed files are the same in every build.
#
# Then every file and folder is given the usual modes, whatever the umask
# of the build was, and dated SOURCE_DATE_EPOCH. The DEB generator dates
# its entries so itself; the ZIP generator takes each file's own time,
# which is that of the build.

set(stage "${CPACK_TEMPORARY_DIRECTORY}")

function(run_or_fail)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${result}")
  endif()
endfunction()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(usr "${stage}${CPACK_PACKAGING_INSTALL_PREFIX}")
  file(GLOB manual_pages "${usr}/share/man/man*/*.[1-9]")
  foreach(page IN LISTS manual_pages)
    run_or_fail(gzip -9nf "${page}")
  endforeach()
  set(doc "${usr}/share/doc/${CPACK_PACKAGE_NAME}")
  file(MAKE_DIRECTORY "${doc}")
  file(COPY "${CPACK_TOUR_SOURCE_DIR}/packaging/copyright" "${CPACK_TOUR_SOURCE_DIR}/packaging/changelog"
       DESTINATION "${doc}"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  run_or_fail(gzip -9nf "${doc}/changelog")
endif()

run_or_fail(chmod -R u=rwX,go=rX "${stage}")

if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${stage}/*")
  if(entries)
    run_or_fail(touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" ${entries})
  endif()
endif()
