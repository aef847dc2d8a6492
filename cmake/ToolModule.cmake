# add_tool_module(NAME [DESCRIPTION text] SOURCES...)
#
# A tool module: the toolkit linked in whole with one tool, built as a shared
# library named NAME.p that exports `_mod_descrip` and nothing else. On
# Windows it carries a version resource: the project version, and
# DESCRIPTION as the file description.
function(add_tool_module name)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION "${name}: a tool plug-in for Layout")
  endif()
  add_library(${name} MODULE ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".p")
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,toolkit>" kelzu_warnings)
  if(WIN32)
    # Self-contained: no MinGW runtime DLLs beside the plug-in. Release
    # files are stripped: the static runtime's DWARF is no use to a Windows
    # debugger and would more than double the file.
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++
      $<$<CONFIG:Release,MinSizeRel>:-s>)
    kelzu_add_version_resource(${name} "${ARG_DESCRIPTION}")
  elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_options(${name} PRIVATE
      "LINKER:--version-script=${KELZU_MODULE_EXPORTS}" "LINKER:--no-undefined")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${KELZU_MODULE_EXPORTS}")
  endif()
endfunction()

# The version resource of module NAME, from the project version (1.0 gives the
# version words 1,0,0,0).
function(kelzu_add_version_resource name description)
  set(words ${PROJECT_VERSION_MAJOR})
  foreach(part MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      string(APPEND words ",0")
    else()
      string(APPEND words ",${PROJECT_VERSION_${part}}")
    endif()
  endforeach()
  set(KELZU_RC_VERSION_WORDS ${words})
  set(KELZU_RC_NAME ${name})
  set(KELZU_RC_FILE ${name}.p)
  set(KELZU_RC_DESCRIPTION "${description}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_version.rc)
  configure_file(${KELZU_VERSION_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${name} PRIVATE ${rc})
endfunction()

set(KELZU_VERSION_RC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/plugin_version.rc.in" CACHE INTERNAL "")
set(KELZU_MODULE_EXPORTS "${CMAKE_CURRENT_LIST_DIR}/module_exports.map" CACHE INTERNAL "")
