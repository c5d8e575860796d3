# Installation and the Debian package (cpack -G DEB in a build directory), included by the
# top-level CMakeLists.txt once the libraries have been found.
include(${CMAKE_CURRENT_LIST_DIR}/embedded_versions.cmake)

# The man page is dated by SOURCE_DATE_EPOCH, by default the date of the last commit. A commit
# changes no file of the tree, so the page also depends on git's log of HEAD, which every
# commit, checkout and reset appends to (on HEAD itself where no log is kept); in a tree
# without history, whose date is that of CMakeLists.txt, on that file. A SOURCE_DATE_EPOCH in
# the environment is noted when the build is configured, so a new value remakes the page too.
set(man_page ${PROJECT_BINARY_DIR}/tallimo.1.gz)
set(man_page_dated_by ${PROJECT_SOURCE_DIR}/CMakeLists.txt)
execute_process(
  COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --path-format=absolute --git-path logs/HEAD
          --git-path HEAD
  OUTPUT_VARIABLE git_paths ERROR_QUIET RESULT_VARIABLE git_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(git_status EQUAL 0)
  string(REPLACE "\n" ";" git_paths "${git_paths}")
  foreach(git_path IN LISTS git_paths)
    if(EXISTS ${git_path})
      set(man_page_dated_by ${git_path})
      break()
    endif()
  endforeach()
endif()
set(source_date_note ${PROJECT_BINARY_DIR}/source-date-epoch.txt)
file(CONFIGURE OUTPUT ${source_date_note} CONTENT "$ENV{SOURCE_DATE_EPOCH}\n" @ONLY)
add_custom_command(OUTPUT ${man_page}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/man/tallimo.1 -DOUTPUT=${man_page}
          -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/man/tallimo.1 ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
          ${PROJECT_SOURCE_DIR}/cmake/source_date.cmake ${man_page_dated_by} ${source_date_note}
  COMMENT "Writing the man page"
  VERBATIM)
add_custom_target(tallimo_man ALL DEPENDS ${man_page})
install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Debian's native-package changelog, compressed without name or time.
set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/changelog > ${changelog}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(tallimo_changelog ALL DEPENDS ${changelog})

# The Debian architecture of the target, for the package and for picking the owner of a
# Multi-Arch file; empty where the processor is none of the three, and cpack asks dpkg.
set(TALLIMO_DEB_ARCH "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(TALLIMO_DEB_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(TALLIMO_DEB_ARCH armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|AMD64)$")
  set(TALLIMO_DEB_ARCH amd64)
endif()
if(TALLIMO_DEB_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TALLIMO_DEB_ARCH})
endif()

# The copyright file names every library compiled into the executable, with the version it
# was linked with.
tallimo_built(TALLIMO_EMBED_OPENSSL OpenSSL "${OPENSSL_VERSION}" "${TALLIMO_OPENSSL_SOURCE}")
tallimo_built(TALLIMO_EMBED_CARES c-ares "${cares_header_version}" "${TALLIMO_CARES_SOURCE}")
get_target_property(zlib_library ZLIB::ZLIB LOCATION)
tallimo_embedded(TALLIMO_EMBED_ZLIB zlib "${ZLIB_VERSION_STRING}" "${zlib_library}")
tallimo_embedded(TALLIMO_EMBED_BOOST Boost "${Boost_VERSION_STRING}"
                 "${Boost_INCLUDE_DIRS}/boost/version.hpp")
tallimo_glibc_version(glibc_version)
tallimo_compiler_file(libc_file libc.a)
tallimo_embedded(TALLIMO_EMBED_GLIBC "GNU C Library" "${glibc_version}" "${libc_file}")
tallimo_compiler_file(libstdcxx_file libstdc++.a)
tallimo_embedded(TALLIMO_EMBED_GCC "GCC runtime libraries (libstdc++, libgcc)"
                 "${CMAKE_CXX_COMPILER_VERSION}" "${libstdcxx_file}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
# The same libraries as the package's Built-Using fields and the executable's package note.
include(${CMAKE_CURRENT_LIST_DIR}/package_metadata.cmake)

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/tallimo)
install(FILES ${PROJECT_BINARY_DIR}/copyright ${changelog} DESTINATION ${doc_dir})
# The lintian overrides of the design. A static PIE has the ELF type of a shared library, and
# lintian takes it for one that names no library it needs; the fixed-address ARMv7 executable
# gets the tag of a static one. They are the package's alone: an installation by
# `cmake --install` or `make install` leaves them out (component debian, which cpack adds).
if(TALLIMO_STATIC_PIE)
  set(TALLIMO_LINTIAN_STATIC "# As a static PIE it has the ELF type of a shared library, which lintian takes it for.
tallimo: shared-library-lacks-prerequisites [usr/bin/tallimo]")
else()
  set(TALLIMO_LINTIAN_STATIC "tallimo: statically-linked-binary [usr/bin/tallimo]")
endif()
configure_file(${PROJECT_SOURCE_DIR}/packaging/lintian-overrides.in
               ${PROJECT_BINARY_DIR}/lintian-overrides @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tallimo
        COMPONENT debian EXCLUDE_FROM_ALL)
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${PROJECT_BINARY_DIR};tallimo;ALL;/;${PROJECT_BINARY_DIR};tallimo;debian;/")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallimo)
set(CPACK_PACKAGE_VENDOR "Tallimo")
set(CPACK_PACKAGE_CONTACT "${TALLIMO_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLIMO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "latest foreign-exchange quotes of ICBC as a terminal table")
# Debian wraps nothing: each line of the extended description stays under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
    "Tallimo fetches the latest foreign-exchange quotes of the Industrial and
Commercial Bank of China from the bank's public rates service over HTTPS and
prints them as an ASCII table whose borders line up with Chinese text,
followed by three notes. A failed fetch prints one dated line on standard
error and exits with status 1, so it suits scripts and cron jobs.

It is one static executable that trusts only its compiled-in root
certificates and reads no configuration file. It needs nothing else
installed, so the package depends on nothing.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
# Package timestamps from SOURCE_DATE_EPOCH, defaulted when cpack runs (see the file), and
# directory modes that do not follow the umask. cpack gives the members of the .deb itself
# the modes of its work files, which do follow it; the make targets run cpack with umask 022.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_project.cmake)
set(CPACK_TALLIMO_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# A static executable needs no shared library: Depends stays empty on purpose. A dynamic
# developer build (TALLIMO_STATIC=OFF) asks dpkg-shlibdeps.
if(NOT TALLIMO_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
