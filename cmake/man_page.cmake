# Writes the gzipped man page, its date ("@TALLIMO_DATE@" in the source) the month of
# SOURCE_DATE_EPOCH. The output is replaced only when it changes, so installs stay quiet.
# Usage: cmake -DINPUT=tallimo.1 -DOUTPUT=tallimo.1.gz -DSOURCE_DIR=dir -P man_page.cmake
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
tallimo_source_date_epoch("${SOURCE_DIR}")
string(TIMESTAMP date "%B %Y" UTC)

file(READ "${INPUT}" page)
string(REPLACE "@TALLIMO_DATE@" "${date}" page "${page}")
file(WRITE "${OUTPUT}.page" "${page}")
# -n leaves the name and time of the input out of the gzip header.
execute_process(
  COMMAND gzip -9n -c "${OUTPUT}.page"
  OUTPUT_FILE "${OUTPUT}.tmp"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}.page")
endif()
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp" "${OUTPUT}.page")
