# Cross-compiles paridad for PARIDAD_ARCH, a Debian architecture name from
# script/lib/architectures, with Debian's cross compiler for it (g++-TRIPLET),
# and runs what configuring needs to run under its qemu-user emulator. The
# `cross` preset sets PARIDAD_ARCH from the environment:
#   PARIDAD_ARCH=arm64 cmake --workflow --preset cross
# Configuring with -DCMAKE_CROSSCOMPILING_EMULATOR= runs nothing.
#
# What the program is built against, and what a static one embeds, are that
# architecture's own current Debian packages, as on a machine of its own:
# the C library's headers and libraries from libc6-dev:ARCH, the C++ library
# from libstdc++-N-dev:ARCH and the compiler's run-time from libgcc-N-dev:ARCH,
# N being the compiler's major version. The cross compiler's private copies
# of them, under /usr/TRIPLET and /usr/lib/gcc-cross, are never read.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PARIDAD_ARCH)
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/architectures" row REGEX "^${PARIDAD_ARCH} ")
if(NOT PARIDAD_ARCH OR NOT row)
  message(FATAL_ERROR "PARIDAD_ARCH must name a Debian architecture in script/lib/architectures")
endif()
string(REGEX REPLACE " +" ";" row "${row}")
list(GET row 1 uname)
list(GET row 2 triplet)
list(GET row 3 qemu)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${uname})
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR ${qemu} -L /usr/${triplet} CACHE STRING
  "The emulator that runs what configuring runs (empty: run nothing)")

# The compiler's files are under its triplet (i686-linux-gnu), the rest under
# the multiarch one (i386-linux-gnu).
execute_process(COMMAND ${triplet}-g++ -dumpversion OUTPUT_VARIABLE gcc OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "\\..*" "" gcc "${gcc}")
execute_process(COMMAND dpkg-architecture -a ${PARIDAD_ARCH} -qDEB_HOST_MULTIARCH
  OUTPUT_VARIABLE multiarch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT EXISTS /usr/lib/gcc/${triplet}/${gcc}/libstdc++.a OR NOT EXISTS /usr/lib/${multiarch}/libc.a)
  message(FATAL_ERROR "The libraries of ${PARIDAD_ARCH} are not here: install libc6-dev:${PARIDAD_ARCH} "
    "libstdc++-${gcc}-dev:${PARIDAD_ARCH} (sh script/bootstrap cross ${PARIDAD_ARCH})")
endif()
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem /usr/include/c++/${gcc} -isystem /usr/include/${multiarch}/c++/${gcc} \
-isystem /usr/include/${multiarch} -isystem /usr/include")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B/usr/lib/gcc/${triplet}/${gcc}/ -B/usr/lib/${multiarch}/ \
-L/usr/lib/gcc/${triplet}/${gcc} -L/usr/lib/${multiarch}")
