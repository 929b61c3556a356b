# Cross-compiles paridad for PARIDAD_ARCH, a Debian architecture name from
# script/architectures, with Debian's cross toolchain for it (g++-TRIPLET),
# and runs what configuring needs to run under its qemu-user emulator. The
# `cross` preset sets PARIDAD_ARCH from the environment:
#   PARIDAD_ARCH=arm64 cmake --workflow --preset cross
# Configuring with -DCMAKE_CROSSCOMPILING_EMULATOR= runs nothing.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PARIDAD_ARCH)
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/architectures" row REGEX "^${PARIDAD_ARCH} ")
if(NOT PARIDAD_ARCH OR NOT row)
  message(FATAL_ERROR "PARIDAD_ARCH must name a Debian architecture in script/architectures")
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
