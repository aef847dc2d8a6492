# Writes OUTPUT, a C++ file that holds each of the FILES (a ;-list of paths)
# as bytes, and pageFile() that finds them by file name.
# cmake -DOUTPUT=... -DFILES=... -P embed_page.cmake
set(arrays "")
set(lookups "")
set(n 0)
foreach(path IN LISTS FILES)
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char file${n}[] = {${bytes} 0};\n")
  string(APPEND lookups "    if (name == \"${name}\") return {reinterpret_cast<const char *>(file${n}), ${size}};\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by embed_page.cmake from host/studio/page; not to be edited.
#include \"studio/page.h\"

namespace studio {

namespace {
${arrays}} // namespace

std::string_view pageFile(std::string_view name) {
${lookups}    return {};
}

} // namespace studio
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
