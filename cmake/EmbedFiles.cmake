# Writes a C++ source that holds copies of data files, for BuiltInFile()
# (src/profile/BuiltInFiles.h). Run as a script at build time:
#   cmake -DOUTPUT=<file.cpp> -DROOT=<folder> -DFILES=<name;name...> -P EmbedFiles.cmake
# Each name is a path relative to ROOT with forward slashes, and is the name
# BuiltInFile() knows the copy by. The bytes are written as escapes, so any
# content (a UTF-8 text, a byte-order mark, CR LF) comes back unchanged.
foreach(required OUTPUT ROOT FILES)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "EmbedFiles.cmake needs -D${required}=...")
  endif()
endforeach()

set(source "// Made by cmake/EmbedFiles.cmake when the program is built; not to be edited.\n")
string(APPEND source "#include \"profile/BuiltInFiles.h\"\n\n#include <array>\n\nnamespace tavisk {\n\nnamespace {\n\n")
set(table "")
set(index 0)
foreach(name IN LISTS FILES)
  file(READ "${ROOT}/${name}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR bytes "${length} / 2")
  string(APPEND source "// ${name}\nconstexpr char kFile${index}[] =\n")
  if(length EQUAL 0)
    string(APPEND source "    \"\"")
  endif()
  # 32 bytes a line.
  set(at 0)
  while(at LESS length)
    string(SUBSTRING "${hex}" ${at} 64 piece)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" piece "${piece}")
    string(APPEND source "    \"${piece}\"")
    math(EXPR at "${at} + 64")
    if(at LESS length)
      string(APPEND source "\n")
    endif()
  endwhile()
  string(APPEND source ";\n\n")
  string(APPEND table "    BuiltInEntry{\"${name}\", std::string_view(kFile${index}, ${bytes})},\n")
  math(EXPR index "${index} + 1")
endforeach()

string(APPEND source "struct BuiltInEntry {\n    std::string_view name;\n    std::string_view content;\n};\n\n")
string(APPEND source "constexpr std::array kBuiltInFiles{\n${table}};\n\n} // namespace\n\n")
string(APPEND source "std::optional<std::string_view> BuiltInFile(std::string_view name)\n{\n")
string(APPEND source "    for (const BuiltInEntry& entry : kBuiltInFiles) {\n        if (entry.name == name)\n")
string(APPEND source "            return entry.content;\n    }\n    return std::nullopt;\n}\n\n} // namespace tavisk\n")

# Written only when it changed, so that an unchanged copy compiles nothing again.
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
