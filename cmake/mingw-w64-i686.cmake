# 32-bit Windows with Debian's MinGW-w64 cross compiler: the plug-in files
# the 32-bit Layout loads. Only the toolkit and the modules build here; the
# headless host and the tests are Linux programs.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KELZU_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
