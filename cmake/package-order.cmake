# Run by cpack after it has made the packages. The ZIP generator adds the
# files in the order the file system lists them, which differs between file
# systems (tmpfs gives the reverse of ext4's here), so the zip is written
# again from the staged files in sorted order. Their dates are already
# SOURCE_DATE_EPOCH (see package-staging.cmake); a zip keeps them also in
# local time, so the time zone is UTC. The DEB generator sorts its entries
# itself, and tar keeps times in UTC.

if(CPACK_GENERATOR STREQUAL "ZIP")
  file(GLOB_RECURSE entries RELATIVE "${CPACK_TEMPORARY_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
  foreach(package IN LISTS CPACK_PACKAGE_FILES)
    file(REMOVE "${package}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${CMAKE_COMMAND} -E tar cf "${package}" --format=zip -- ${entries}
      WORKING_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "writing ${package} again: ${result}")
    endif()
  endforeach()
endif()
