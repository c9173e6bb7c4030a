# The same sources for 64-bit Windows, for hosts that cannot run 32-bit programs.
set(QOR_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
