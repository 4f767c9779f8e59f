# Embeds the English text source into a C++ file as bytes: cmake -DIN=<txt> -DOUT=<cpp> -P gen_texts.cmake
# The text table parses these bytes at run time with the same code that reads
# language modules, so both formats can never drift apart.
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Break the array into lines of 16 bytes so compilers and diffs stay happy.
string(REGEX REPLACE "(('[^']*',){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp"
"// Generated from resources/texts_en.txt by resources/gen_texts.cmake; do not edit.
#include \"resources/texts_en.h\"

const char kBuiltInTextsSource[] = {
${bytes}'\\0'};
const std::size_t kBuiltInTextsSize = ${size};
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
