# Versions of the libraries compiled into the static executable, for the package's copyright
# file: each read from the build itself when it is configured, never typed by hand.
#
# tallimo_embedded(<prefix> <name> <header version> <library file>) sets <prefix> to
# "<name> <version>, ..." naming the Debian package the library file came from, with its
# version, and <prefix>_FILES to a pattern naming the source package for the copyright file's
# Files field.

# The Debian package that owns a file, its version and its source package; empty when no
# package owns it.
function(tallimo_package_of file out_package out_version out_source)
  set(${out_package} "" PARENT_SCOPE)
  set(${out_version} "" PARENT_SCOPE)
  find_program(TALLIMO_DPKG_QUERY dpkg-query)
  if(NOT TALLIMO_DPKG_QUERY OR NOT EXISTS "${file}")
    return()
  endif()
  file(REAL_PATH "${file}" path)
  execute_process(COMMAND ${TALLIMO_DPKG_QUERY} -S "${path}"
                  OUTPUT_VARIABLE owner ERROR_QUIET RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  # A file of a Multi-Arch: same package has one owner per installed architecture
  # ("libboost1.81-dev:arm64, libboost1.81-dev:amd64: /usr/include/..."): take the target's.
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+(:[a-z0-9]+)?(, [^:, ]+(:[a-z0-9]+)?)*): ")
    return()
  endif()
  string(REPLACE ", " ";" owners "${CMAKE_MATCH_1}")
  list(GET owners 0 package)
  foreach(candidate IN LISTS owners)
    if(candidate MATCHES ":${TALLIMO_DEB_ARCH}$")
      set(package "${candidate}")
    endif()
  endforeach()
  execute_process(COMMAND ${TALLIMO_DPKG_QUERY} -W -f=\${Version}|\${source:Package} "${package}"
                  OUTPUT_VARIABLE fields ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "|" ";" fields "${fields}")
  list(GET fields 0 version)
  list(GET fields 1 source)
  set(${out_package} "${package}" PARENT_SCOPE)
  set(${out_version} "${version}" PARENT_SCOPE)
  set(${out_source} "${source}" PARENT_SCOPE)
endfunction()

function(tallimo_embedded prefix name version library)
  tallimo_package_of("${library}" package package_version source)
  if(package)
    set(${prefix} "${name} ${version}, from the Debian package ${package} ${package_version}"
        PARENT_SCOPE)
    set(${prefix}_FILES "${source}/*" PARENT_SCOPE)
  else()
    # Only a build that packages nothing (a sanitizer or fuzzing compiler) gets here.
    set(${prefix} "${name} ${version}, from ${library}" PARENT_SCOPE)
    string(TOLOWER "${name}" source)
    set(${prefix}_FILES "${source}/*" PARENT_SCOPE)
  endif()
endfunction()

# tallimo_built(<prefix> <name> <header version> "<source package> <Debian version>") does the
# same for a library scripts/libraries built from a pinned Debian source package.
function(tallimo_built prefix name version source)
  string(REPLACE " " ";" source "${source}")
  list(GET source 0 source_package)
  list(GET source 1 source_version)
  string(CONCAT text "${name} ${version}, built by scripts/bootstrap from the Debian source "
         "package ${source_package} ${source_version}")
  set(${prefix} "${text}" PARENT_SCOPE)
  set(${prefix}_FILES "${source_package}/*" PARENT_SCOPE)
endfunction()

# A file the compiler links by default (libc.a, libstdc++.a, libgcc.a).
function(tallimo_compiler_file out name)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ARG1} -print-file-name=${name}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# glibc's version from the compiler's own headers.
function(tallimo_glibc_version out)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -E -dM -x c++ -include features.h /dev/null
                  OUTPUT_VARIABLE macros ERROR_QUIET)
  string(REGEX MATCH "#define __GLIBC__ ([0-9]+)" _ "${macros}")
  set(major "${CMAKE_MATCH_1}")
  string(REGEX MATCH "#define __GLIBC_MINOR__ ([0-9]+)" _ "${macros}")
  set(${out} "${major}.${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
