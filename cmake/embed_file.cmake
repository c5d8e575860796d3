# Writes a C++ source that defines a std::string_view over the bytes of a file.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DNAMESPACE=ns -DSYMBOL=name -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from the bytes of one file by embed_file.cmake; do not edit.
#include <string_view>

namespace ${NAMESPACE} {
namespace {
// One extra zero byte keeps the array non-empty for an empty file.
alignas(16) const unsigned char embedded[] = {
${bytes}0x00};
}  // namespace

extern const std::string_view ${SYMBOL}(reinterpret_cast<const char*>(embedded), ${size});

}  // namespace ${NAMESPACE}
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
