# OpenSSL and c-ares are the project's own static builds from Debian 13's sources
# (scripts/libraries, run by scripts/bootstrap), in every preset and for every target. They are
# named by path, never searched for: a search would find Debian 12's libssl-dev or
# libc-ares-dev through the default paths or CMAKE_FIND_ROOT_PATH and mix their headers or
# libraries with ours. Defines OpenSSL::Crypto, OpenSSL::SSL and CAres::CAres.
if(CMAKE_CROSSCOMPILING)
  if(TALLIMO_CROSS_TRIPLET STREQUAL "arm-linux-gnueabihf")
    set(tallimo_library_target armhf)
  elseif(TALLIMO_CROSS_TRIPLET STREQUAL "aarch64-linux-gnu")
    set(tallimo_library_target arm64)
  else()
    message(FATAL_ERROR "no library builds for ${TALLIMO_CROSS_TRIPLET}")
  endif()
else()
  set(tallimo_library_target amd64)
endif()
# The sanitizer preset links builds instrumented as its own code is (scripts/libraries).
set(TALLIMO_LIBRARY_VARIANT plain CACHE STRING
    "Build of OpenSSL and c-ares to link: plain, or asan for the sanitizer preset")
set(tallimo_library_build ${tallimo_library_target})
if(NOT TALLIMO_LIBRARY_VARIANT STREQUAL "plain")
  string(APPEND tallimo_library_build "-${TALLIMO_LIBRARY_VARIANT}")
endif()

execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/libraries paths ${tallimo_library_build}
  OUTPUT_VARIABLE library_paths ERROR_VARIABLE library_error RESULT_VARIABLE library_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT library_status EQUAL 0)
  message(FATAL_ERROR "${library_error}")
endif()
string(REGEX MATCH "openssl=([^\n]*)" _ "${library_paths}")
set(TALLIMO_OPENSSL_DIR ${CMAKE_MATCH_1})
string(REGEX MATCH "cares=([^\n]*)" _ "${library_paths}")
set(TALLIMO_CARES_DIR ${CMAKE_MATCH_1})
# The Debian source packages they were built from, for the package's copyright file.
string(REGEX MATCH "openssl_source=([^\n]*)" _ "${library_paths}")
set(TALLIMO_OPENSSL_SOURCE ${CMAKE_MATCH_1})
string(REGEX MATCH "cares_source=([^\n]*)" _ "${library_paths}")
set(TALLIMO_CARES_SOURCE ${CMAKE_MATCH_1})

# The version a header declares and the one its library carries must be the same.
file(STRINGS ${TALLIMO_OPENSSL_DIR}/include/openssl/opensslv.h openssl_header_version
     REGEX "^# *define OPENSSL_VERSION_STR ")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" openssl_header_version "${openssl_header_version}")
file(STRINGS ${TALLIMO_OPENSSL_DIR}/lib/libcrypto.a openssl_library_version
     REGEX "^OpenSSL [0-9]+\\.[0-9]+\\.[0-9]+ " LIMIT_COUNT 1)
string(REGEX REPLACE "^OpenSSL ([0-9.]+) .*" "\\1" openssl_library_version "${openssl_library_version}")
if(NOT openssl_header_version STREQUAL openssl_library_version OR openssl_header_version VERSION_LESS 3.5)
  message(FATAL_ERROR "OpenSSL in ${TALLIMO_OPENSSL_DIR}: headers ${openssl_header_version}, "
                      "library ${openssl_library_version}; 3.5 or later, both the same, needed")
endif()
file(STRINGS ${TALLIMO_CARES_DIR}/include/ares_version.h cares_header_version
     REGEX "#define ARES_VERSION_STR")
string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" cares_header_version "${cares_header_version}")
string(REPLACE "." "\\." cares_pattern "${cares_header_version}")
file(STRINGS ${TALLIMO_CARES_DIR}/lib/libcares.a cares_library_version REGEX "^${cares_pattern}$"
     LIMIT_COUNT 1)
if(NOT cares_library_version STREQUAL cares_header_version OR cares_header_version VERSION_LESS 1.34)
  message(FATAL_ERROR "c-ares in ${TALLIMO_CARES_DIR}: headers ${cares_header_version}, but the "
                      "library carries no such version; 1.34 or later, both the same, needed")
endif()
message(STATUS "OpenSSL ${openssl_header_version} and c-ares ${cares_header_version} for "
               "${tallimo_library_build}: ${TALLIMO_OPENSSL_DIR}, ${TALLIMO_CARES_DIR}")
set(OPENSSL_VERSION ${openssl_header_version})

add_library(OpenSSL::Crypto STATIC IMPORTED)
set_target_properties(OpenSSL::Crypto PROPERTIES
  IMPORTED_LOCATION ${TALLIMO_OPENSSL_DIR}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${TALLIMO_OPENSSL_DIR}/include
  INTERFACE_LINK_LIBRARIES Threads::Threads)
add_library(OpenSSL::SSL STATIC IMPORTED)
set_target_properties(OpenSSL::SSL PROPERTIES
  IMPORTED_LOCATION ${TALLIMO_OPENSSL_DIR}/lib/libssl.a
  INTERFACE_INCLUDE_DIRECTORIES ${TALLIMO_OPENSSL_DIR}/include
  INTERFACE_LINK_LIBRARIES OpenSSL::Crypto)
add_library(CAres::CAres STATIC IMPORTED)
set_target_properties(CAres::CAres PROPERTIES
  IMPORTED_LOCATION ${TALLIMO_CARES_DIR}/lib/libcares.a
  INTERFACE_INCLUDE_DIRECTORIES ${TALLIMO_CARES_DIR}/include
  INTERFACE_COMPILE_DEFINITIONS CARES_STATICLIB
  INTERFACE_LINK_LIBRARIES Threads::Threads)
