# 64-bit Windows with Debian's MinGW-w64 cross compiler: the plug-in files
# the 64-bit Layout loads. Only the toolkit and the modules build here; the
# headless host and the tests are Linux programs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELZU_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
