# ARM64 Windows with Zig's clang (scripts/install-zig): its bundled mingw-w64
# headers and C run-time (the Universal C run-time's api-ms-win-crt-* sets) and
# libc++, linked statically by lld.
#
# Every target (the programs, the test JVM and the unit tests) compiles and
# links with the same flags: Zig builds its run-time once per target and flag
# set (about 4 minutes, kept in its cache), so a second set would cost that
# again.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ARM64)
set(TOVIK_ZIG ON)
set(_zig ${CMAKE_CURRENT_LIST_DIR}/zig)
set(CMAKE_C_COMPILER ${_zig}/cc)
set(CMAKE_CXX_COMPILER ${_zig}/c++)
set(CMAKE_AR ${_zig}/ar CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB ${_zig}/ranlib CACHE FILEPATH "" FORCE)
# Zig's resource compiler, run by the project's own rules (resources/).
set(TOVIK_ZIG_PROGRAM ${CMAKE_CURRENT_LIST_DIR}/../scripts/zig)
# The formatting of printf and its family inside the program: Wine for ARM64
# (Debian 12) implements the C run-time as Linux code, where those calls with a
# variable argument list crash. Windows has both.
set(CMAKE_C_FLAGS_INIT "-target aarch64-windows-gnu -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-target aarch64-windows-gnu -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-runarm64)
