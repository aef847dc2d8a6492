# The release zip a Layout user installs from, made by CPack's ZIP generator
# on the win32 build: the three plug-in files of each kind, in the folders
# 64-bit (from the win64 build named by KELZU_WIN64_BUILD) and 32-bit (this
# build's), the user guide (one HTML page, built by a native build's
# toolhost and named by KELZU_GUIDE), a short install note and SHA256SUMS.
# scripts/package runs the whole chain.
if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  return()
endif()

set(KELZU_GUIDE "" CACHE FILEPATH
  "The built user guide (a native build's docs/kelzu-tools-guide.html) that goes into the zip")

set(KELZU_WIN64_BUILD "" CACHE PATH "The win64 build whose plug-ins go into the zip's 64-bit folder")

install(TARGETS pellwyn tamsery vestral LIBRARY DESTINATION 32-bit)
if(KELZU_WIN64_BUILD)
  install(FILES ${KELZU_WIN64_BUILD}/pellwyn/pellwyn.p ${KELZU_WIN64_BUILD}/tamsery/tamsery.p
                ${KELZU_WIN64_BUILD}/vestral/vestral.p DESTINATION 64-bit)
else()
  install(CODE [[message(FATAL_ERROR "The release zip needs the 64-bit plug-ins: run scripts/package, or configure "
                                     "with -DKELZU_WIN64_BUILD=PATH to a win64 build")]])
endif()

if(KELZU_GUIDE)
  install(FILES ${KELZU_GUIDE} DESTINATION . RENAME kelzu-tools-guide.html)
else()
  install(CODE [[message(FATAL_ERROR "The release zip needs the user guide: run scripts/package, or configure "
                                     "with -DKELZU_GUIDE=PATH to a native build's docs/kelzu-tools-guide.html")]])
endif()

# Windows line ends, so the note reads right in any Windows editor.
configure_file(${CMAKE_SOURCE_DIR}/docs/install-note.txt.in ${CMAKE_BINARY_DIR}/INSTALL.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/INSTALL.txt DESTINATION .)

# Written last, over every file installed before it, in the form
# `sha256sum -c` reads.
install(CODE [[
  set(folder "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(GLOB_RECURSE names RELATIVE "${folder}" "${folder}/*")
  list(REMOVE_ITEM names SHA256SUMS)
  list(SORT names)
  set(sums "")
  foreach(name IN LISTS names)
    file(SHA256 "${folder}/${name}" hash)
    string(APPEND sums "${hash}  ${name}\n")
  endforeach()
  file(WRITE "${folder}/SHA256SUMS" "${sums}")
]])

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME kelzu-tools)
set(CPACK_PACKAGE_VENDOR Kelzu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Pellwyn, Tamsery and Vestral++: tool plug-ins for Layout")
set(CPACK_PACKAGE_FILE_NAME kelzu-tools-${PROJECT_VERSION}-windows)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
