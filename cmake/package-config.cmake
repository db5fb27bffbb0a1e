# Read by cpack for each generator. The commit's time, found when the build
# was configured, dates what the generators write themselves.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND CPACK_TOUR_SOURCE_DATE_EPOCH)
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_TOUR_SOURCE_DATE_EPOCH}")
endif()
