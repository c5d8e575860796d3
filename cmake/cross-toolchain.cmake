# Cross build for a Debian architecture with the multiarch libraries of the build machine.
# The target comes from three cache variables, which the presets set:
#   TALLIMO_CROSS_TRIPLET    GNU triplet of the compiler and libraries (arm-linux-gnueabihf)
#   TALLIMO_CROSS_PROCESSOR  CMAKE_SYSTEM_PROCESSOR of the target (armv7l, aarch64)
#   TALLIMO_CROSS_EMULATOR   user-mode emulator that runs target programs (qemu-arm-static)
# CMake reads this file again in every try_compile project, which sees the main project's
# variables only through CMAKE_TRY_COMPILE_PLATFORM_VARIABLES.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     TALLIMO_CROSS_TRIPLET TALLIMO_CROSS_PROCESSOR TALLIMO_CROSS_EMULATOR)
foreach(setting TALLIMO_CROSS_TRIPLET TALLIMO_CROSS_PROCESSOR TALLIMO_CROSS_EMULATOR)
  if(NOT ${setting})
    message(FATAL_ERROR "cross-toolchain.cmake needs ${setting} (use the armhf or arm64 preset)")
  endif()
endforeach()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TALLIMO_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${TALLIMO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TALLIMO_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TALLIMO_CROSS_TRIPLET})

# Libraries come from /usr/lib/<triplet>; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/lib/${TALLIMO_CROSS_TRIPLET} /usr/${TALLIMO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Target programs (the test suites, build-time generators) run under user-mode emulation; the
# target's loader and libraries come from multiarch, so no prefix is given.
find_program(TALLIMO_EMULATOR_PATH ${TALLIMO_CROSS_EMULATOR})
if(TALLIMO_EMULATOR_PATH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLIMO_EMULATOR_PATH})
endif()

# On ARMv7, GCC notes at every std::vector of Asio's timer entries that GCC 7.1 changed how
# such arguments are passed. Every object of the program comes from this one compiler, so the
# note tells nothing and would bury real warnings in the build log.
if(TALLIMO_CROSS_PROCESSOR MATCHES "^arm")
  set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
endif()
