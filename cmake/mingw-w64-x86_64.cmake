# Cross build for Windows x64 with Debian's MinGW-w64 (the posix-thread
# compilers, so std::thread and std::mutex exist) run under Wine.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Libraries come only from ZC_WINDOWS_SYSROOT (scripts/windows-deps.sh fills it);
# header-only packages are linked into it from the machine's installation.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZC_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZC_MINGW_TRIPLE}-windres)

if(NOT ZC_WINDOWS_SYSROOT)
  set(ZC_WINDOWS_SYSROOT "${CMAKE_BINARY_DIR}/windows-deps/sysroot")
endif()
set(ZC_WINDOWS_SYSROOT "${ZC_WINDOWS_SYSROOT}" CACHE PATH "Libraries built for the target")
# Try-compile projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZC_WINDOWS_SYSROOT ZC_WINE_PREFIX)

set(CMAKE_FIND_ROOT_PATH "${ZC_WINDOWS_SYSROOT}" /usr/${ZC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the sysroot's .pc files, never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${ZC_WINDOWS_SYSROOT}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# No DLL of the compiler's beside our modules and programs: the C++ runtime,
# libgcc and winpthread go inside, so each imports only system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

# Programs built here run under Wine (scripts/wine-run.sh), in a prefix of
# this build's own (never the user's ~/.wine), with no display.
if(NOT ZC_WINE_PREFIX)
  set(ZC_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(ZC_WINE_PREFIX "${ZC_WINE_PREFIX}" CACHE PATH "The Wine prefix the build's programs run in")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${ZC_WINE_PREFIX}
  ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
