# Run at every build (cmake -P): writes the source that names this build, its day and the
# commit it was built from, and touches it only when that text changes, so that a build with
# nothing changed on the same day relinks nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -P BuildIdentity.cmake
execute_process(
    COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --tags
    OUTPUT_VARIABLE commit
    OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET
    RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
    set(commit "unknown (not built from a git clone)")
endif()
string(TIMESTAMP day "%Y-%m-%d" UTC)
set(text "// Made by cmake/BuildIdentity.cmake at build time.\n#include \"Crust/Governor/BuildIdentity.h\"\n\nconst char* const kBuildIdentity = \"Built on ${day} from commit ${commit}\";\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
