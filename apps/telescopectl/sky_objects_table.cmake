# Turns data/sky_objects.txt into a C++ table of its lines, so the objects
# are part of telescopectl itself and no data file is looked for at run time.
# Run as: cmake -DINPUT=... -DOUTPUT=... -P sky_objects_table.cmake
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(rows "")
foreach(line IN LISTS lines)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    # The rows become C string literals: a quote or a backslash would end
    # or change one.
    if(line MATCHES "[\"\\\\]")
        message(FATAL_ERROR "${INPUT}: a quote or backslash in: ${line}")
    endif()
    string(APPEND rows "    \"${line}\",\n")
endforeach()
file(WRITE "${OUTPUT}.new"
"// Generated from data/sky_objects.txt by sky_objects_table.cmake; do not edit.
#include \"sky_objects_table.h\"

namespace telescopectl {

const char* const kSkyObjectRows[] = {
${rows}};
const std::size_t kSkyObjectRowCount = sizeof kSkyObjectRows / sizeof kSkyObjectRows[0];

}  // namespace telescopectl
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
