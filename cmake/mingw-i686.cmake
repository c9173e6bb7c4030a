# The installer as shipped: 32-bit Windows.
set(QOR_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
