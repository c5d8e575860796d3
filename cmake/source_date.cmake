# SOURCE_DATE_EPOCH for reproducible output: the environment's value when set, else the date
# of the last commit, else (a source tree without its history) the date of CMakeLists.txt.
# The chosen value is put into the environment, where string(TIMESTAMP) and CPack read it.
function(tallimo_source_date_epoch source_dir)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
      message(FATAL_ERROR "SOURCE_DATE_EPOCH must be decimal seconds: \"$ENV{SOURCE_DATE_EPOCH}\"")
    endif()
    return()
  endif()
  execute_process(
    COMMAND git -C "${source_dir}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "${source_dir}/CMakeLists.txt" epoch "%s" UTC)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endfunction()
