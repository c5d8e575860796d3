# Cross build for 32-bit ARMv7 (Debian armhf) with the multiarch libraries of the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

# Libraries come from /usr/lib/arm-linux-gnueabihf; programs run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/lib/arm-linux-gnueabihf /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Tests run under user-mode emulation through CTest; the armhf loader and libraries come
# from multiarch, so no prefix is given.
find_program(TALLIMO_QEMU_ARM qemu-arm-static)
if(TALLIMO_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLIMO_QEMU_ARM})
endif()
