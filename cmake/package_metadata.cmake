# What the static executable is built from, said where tools look, all read from the build when
# it is configured (included by packaging.cmake once the versions are known):
#   - the package's Built-Using and Static-Built-Using fields: the Debian source packages
#     compiled into the executable, each "<source> (= <version>)";
#   - the executable's .note.package note (type, os, name, version, architecture, and the
#     embedded components), which readelf -n and core dumps show;
#   - components.json in the build folder, the same list with licences and the Debian package
#     each came in, which scripts/sbom turns into the release's SPDX document.

# A new pin in scripts/libraries must reach the fields and the note: reconfigure when it changes.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/scripts/libraries)

# tallimo_source_of(<file> <source regex> <out>) sets <out> to "<package>|<version>|<source>|
# <source version>" for the Debian package of the target's architecture that owns <file>: its
# source package, or, for a package that is itself built from another's source (the cross
# toolchains' libc6-dev-armhf-cross holds glibc's libc.a), the source its own Built-Using names
# that matches <source regex>. Empty when no package owns the file.
function(tallimo_source_of file source_regex out)
  set(${out} "" PARENT_SCOPE)
  tallimo_package_of("${file}" package package_version source)
  if(NOT package)
    return()
  endif()
  execute_process(COMMAND ${TALLIMO_DPKG_QUERY} -W
                          "-f=\${source:Package}|\${source:Version}|\${Built-Using}" "${package}"
                  OUTPUT_VARIABLE fields ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT fields MATCHES "^([^|]+)\\|([^|]+)\\|(.*)$")
    return()
  endif()
  set(source "${CMAKE_MATCH_1}")
  set(source_version "${CMAKE_MATCH_2}")
  set(built_using "${CMAKE_MATCH_3}")
  if(NOT source MATCHES "^(${source_regex})$")
    if(NOT built_using MATCHES "(^|, *)(${source_regex}) \\(= ([^)]+)\\)")
      return()
    endif()
    set(source "${CMAKE_MATCH_2}")
    set(source_version "${CMAKE_MATCH_3}")
  endif()
  set(${out} "${package}|${package_version}|${source}|${source_version}" PARENT_SCOPE)
endfunction()

# The components, one list entry each: name|upstream version|SPDX licence|originator|
# source package|source version|binary package ("" for a pinned build of scripts/libraries)|
# its version.
set(tallimo_components "")
set(tallimo_missing "")
# tallimo_component(<name> <version> <licence> <originator> <linked file> <source regex>) and
# tallimo_pinned_component(<name> <version> <licence> <originator> "<source> <version>")
macro(tallimo_component name version licence originator file regex)
  tallimo_source_of("${file}" "${regex}" found)
  if(found)
    string(REPLACE "|" ";" found "${found}")
    list(GET found 0 pkg)
    list(GET found 1 pkg_version)
    list(GET found 2 src)
    list(GET found 3 src_version)
    list(APPEND tallimo_components
         "${name}|${version}|${licence}|${originator}|${src}|${src_version}|${pkg}|${pkg_version}")
  else()
    list(APPEND tallimo_missing "${name} (${file})")
  endif()
endmacro()
macro(tallimo_pinned_component name version licence originator pin)
  string(REPLACE " " ";" pin_fields "${pin}")
  list(GET pin_fields 0 src)
  list(GET pin_fields 1 src_version)
  list(APPEND tallimo_components
       "${name}|${version}|${licence}|${originator}|${src}|${src_version}||")
endmacro()

tallimo_component("GNU C Library" "${glibc_version}" "LGPL-2.1-or-later"
                  "Organization: The GNU C Library contributors" "${libc_file}" "glibc")
tallimo_component("GCC runtime libraries" "${CMAKE_CXX_COMPILER_VERSION}"
                  "GPL-3.0-or-later WITH GCC-exception-3.1"
                  "Organization: Free Software Foundation" "${libstdcxx_file}" "gcc-[0-9]+")
tallimo_component("zlib" "${ZLIB_VERSION_STRING}" "Zlib" "Person: Jean-loup Gailly and Mark Adler"
                  "${zlib_library}" "zlib")
tallimo_component("Boost" "${Boost_VERSION_STRING}" "BSL-1.0" "Organization: The Boost authors"
                  "${Boost_INCLUDE_DIRS}/boost/version.hpp" "boost[0-9.]+")
tallimo_pinned_component("OpenSSL" "${OPENSSL_VERSION}" "Apache-2.0"
                         "Organization: The OpenSSL Project" "${TALLIMO_OPENSSL_SOURCE}")
tallimo_pinned_component("c-ares" "${cares_header_version}" "MIT"
                         "Organization: The c-ares project" "${TALLIMO_CARES_SOURCE}")
# An upgrade of one of these packages configures anew, so the fields and the note follow it,
# and links the executable anew with the new C library and C++ runtime.
foreach(linked IN ITEMS "${libc_file}" "${libstdcxx_file}" "${zlib_library}"
                        "${Boost_INCLUDE_DIRS}/boost/version.hpp")
  if(EXISTS "${linked}")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${linked}")
  endif()
endforeach()
set_property(TARGET tallimo APPEND PROPERTY LINK_DEPENDS "${libc_file}" "${libstdcxx_file}")

if(tallimo_missing)
  # Only a build that is never packaged (a compiler outside Debian's packages) gets here.
  message(WARNING "No Debian package owns the file of: ${tallimo_missing}; the package's "
                  "Built-Using fields and the executable's note leave them out")
endif()

# Built-Using and Static-Built-Using: the same list. Debian Policy asks the first of a package
# that incorporates other source packages; Debian's tools read the second to find what must be
# rebuilt after a fix in a statically linked library.
set(built_using "")
set(note_components "")
foreach(component IN LISTS tallimo_components)
  string(REPLACE "|" ";" fields "${component}")
  list(GET fields 0 name)
  list(GET fields 1 version)
  list(GET fields 4 src)
  list(GET fields 5 src_version)
  set(entry "${src} (= ${src_version})")
  list(FIND built_using "${entry}" known)
  if(known EQUAL -1)
    list(APPEND built_using "${entry}")
  endif()
  list(APPEND note_components
       "{\"name\":\"${name}\",\"version\":\"${version}\",\"source\":\"${src} ${src_version}\"}")
endforeach()
list(JOIN built_using ", " TALLIMO_BUILT_USING)
file(WRITE ${PROJECT_BINARY_DIR}/built-using.txt "${TALLIMO_BUILT_USING}\n")
# cpack 3.25 has no setting for these fields; it writes each field as "<name>: <value>" on
# its own line, so they follow Homepage's value on lines of their own. scripts/check-package
# reads them back from the package.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TALLIMO_ABOUT_WEB}
Built-Using: ${TALLIMO_BUILT_USING}
Static-Built-Using: ${TALLIMO_BUILT_USING}")

# The note, in the ELF package-metadata convention: owner "FDO", type 0xcafe1a7e, a
# NUL-terminated JSON object. It names the Debian release the executable was built on, never a
# path or a date, so it is part of the reproducible bytes.
execute_process(COMMAND sh -c ". /etc/os-release && printf '%s|%s' \"$ID\" \"$VERSION_ID\""
                OUTPUT_VARIABLE os_release ERROR_QUIET)
string(REPLACE "|" ";" os_release "${os_release}|")
list(GET os_release 0 note_os)
list(GET os_release 1 note_os_version)
set(note_arch "${TALLIMO_DEB_ARCH}")
if(NOT note_arch)
  set(note_arch "${CMAKE_SYSTEM_PROCESSOR}")
endif()
list(JOIN note_components "," note_components)
set(TALLIMO_PACKAGE_NOTE_JSON "{\"type\":\"deb\",\"os\":\"${note_os}\",\"osVersion\":\"${note_os_version}\",\"name\":\"${PROJECT_NAME}\",\"version\":\"${PROJECT_VERSION}\",\"architecture\":\"${note_arch}\",\"components\":[${note_components}]}")
if(TALLIMO_PACKAGE_NOTE_JSON MATCHES "[\\\\\n]")
  message(FATAL_ERROR "the package note would hold a backslash or a line break")
endif()
# In the assembler's string every quote is escaped.
string(REPLACE "\"" "\\\"" TALLIMO_PACKAGE_NOTE_STRING "${TALLIMO_PACKAGE_NOTE_JSON}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/package_note.cpp.in
               ${PROJECT_BINARY_DIR}/generated/package_note.cpp @ONLY)
target_sources(tallimo PRIVATE ${PROJECT_BINARY_DIR}/generated/package_note.cpp)

# For scripts/sbom: the components with their licences and packages, and the Debian
# architecture the executable is for.
set(sbom_components "")
foreach(component IN LISTS tallimo_components)
  string(REPLACE "|" ";" f "${component}")
  list(GET f 0 name)
  list(GET f 1 version)
  list(GET f 2 licence)
  list(GET f 3 originator)
  list(GET f 4 src)
  list(GET f 5 src_version)
  list(GET f 6 pkg)
  list(GET f 7 pkg_version)
  list(APPEND sbom_components "    {\"name\": \"${name}\", \"version\": \"${version}\", \"licence\": \"${licence}\", \"originator\": \"${originator}\", \"source\": \"${src}\", \"sourceVersion\": \"${src_version}\", \"package\": \"${pkg}\", \"packageVersion\": \"${pkg_version}\"}")
endforeach()
list(JOIN sbom_components ",\n" sbom_components)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/components.json CONTENT
"{
  \"name\": \"${PROJECT_NAME}\",
  \"version\": \"${PROJECT_VERSION}\",
  \"licence\": \"Apache-2.0\",
  \"architecture\": \"${note_arch}\",
  \"homepage\": \"${TALLIMO_ABOUT_WEB}\",
  \"components\": [
${sbom_components}
  ]
}
" @ONLY)
