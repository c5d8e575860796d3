# Read by cpack before it writes a package: the package's timestamps come from
# SOURCE_DATE_EPOCH, which is given the date of the last commit when unset.
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
tallimo_source_date_epoch("${CPACK_TALLIMO_SOURCE_DIR}")
