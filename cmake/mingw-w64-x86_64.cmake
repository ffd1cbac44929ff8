# Cross-compiling for 64-bit Windows with Debian's mingw-w64 compilers, POSIX
# threads flavour (std::thread and std::mutex need it):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_PREFIX_PATH=<prefix> ...
# Libraries are looked up in the mingw-w64 tree and in the prefixes named by
# CMAKE_PREFIX_PATH, never among the build machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVISK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVISK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVISK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVISK_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TAVISK_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TAVISK_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TAVISK_MINGW_TRIPLE})
# The prefixes given on the command line count as roots too, so that packages
# built for Windows into them are found.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program runs alone: static libraries only (zlib's import library would
# ask for zlib1.dll), and the C++ runtime, libgcc and winpthread linked in.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# pkg-config reads only the .pc files of Windows libraries.
set(_tavisk_pc_dirs /usr/${TAVISK_MINGW_TRIPLE}/lib/pkgconfig)
foreach(_prefix IN LISTS CMAKE_PREFIX_PATH)
  list(PREPEND _tavisk_pc_dirs ${_prefix}/lib/pkgconfig)
endforeach()
list(JOIN _tavisk_pc_dirs ":" _tavisk_pc_libdir)
set(ENV{PKG_CONFIG_LIBDIR} "${_tavisk_pc_libdir}")
set(ENV{PKG_CONFIG_PATH} "")
