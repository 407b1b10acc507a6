// Status texts are the OpenCL status names in words: without the CL_ prefix,
// underscores as spaces, lower case but for the first letter.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <string>

#include "orvex/gpu/OpenCL.h"

namespace {

// Derives the expected text of a status from its macro name and compares it with what
// OpenCLErrToString returns. The table pairs a code with its spelled name, the first test walks
// that table through TextOfName, and the second checks that codes with no entry share one fallback
// text.
std::string TextOfName(const char *name)
{
    // Skipping three characters drops "CL_", so a name needs at least one more character for the
    // capital below. CL_MEM_COPY_OVERLAP becomes "MEM_COPY_OVERLAP", then "mem copy overlap", then
    // "Mem copy overlap".
    std::string text(name + 3);
    for (char &c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF, and plain char may be signed.
        c = c == '_' ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

struct Named {
    int code;
    const char *name;
};

// clang-format off
#define NAMED(status) {status, #status}
// The # operator takes the macro's spelling before it is expanded, so the number and the name come
// from one token and cannot drift apart. A status added here needs no expected text of its own.
const Named kStandardStatuses[] = {
    NAMED(CL_SUCCESS), NAMED(CL_DEVICE_NOT_FOUND), NAMED(CL_DEVICE_NOT_AVAILABLE), NAMED(CL_COMPILER_NOT_AVAILABLE),
    NAMED(CL_MEM_OBJECT_ALLOCATION_FAILURE), NAMED(CL_OUT_OF_RESOURCES), NAMED(CL_OUT_OF_HOST_MEMORY),
    NAMED(CL_PROFILING_INFO_NOT_AVAILABLE), NAMED(CL_MEM_COPY_OVERLAP), NAMED(CL_IMAGE_FORMAT_MISMATCH),
    NAMED(CL_IMAGE_FORMAT_NOT_SUPPORTED), NAMED(CL_BUILD_PROGRAM_FAILURE), NAMED(CL_MAP_FAILURE),
    NAMED(CL_MISALIGNED_SUB_BUFFER_OFFSET), NAMED(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST),
    NAMED(CL_COMPILE_PROGRAM_FAILURE), NAMED(CL_LINKER_NOT_AVAILABLE), NAMED(CL_LINK_PROGRAM_FAILURE),
    NAMED(CL_DEVICE_PARTITION_FAILED), NAMED(CL_KERNEL_ARG_INFO_NOT_AVAILABLE), NAMED(CL_INVALID_VALUE),
    NAMED(CL_INVALID_DEVICE_TYPE), NAMED(CL_INVALID_PLATFORM), NAMED(CL_INVALID_DEVICE), NAMED(CL_INVALID_CONTEXT),
    NAMED(CL_INVALID_QUEUE_PROPERTIES), NAMED(CL_INVALID_COMMAND_QUEUE), NAMED(CL_INVALID_HOST_PTR),
    NAMED(CL_INVALID_MEM_OBJECT), NAMED(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR), NAMED(CL_INVALID_IMAGE_SIZE),
    NAMED(CL_INVALID_SAMPLER), NAMED(CL_INVALID_BINARY), NAMED(CL_INVALID_BUILD_OPTIONS), NAMED(CL_INVALID_PROGRAM),
    NAMED(CL_INVALID_PROGRAM_EXECUTABLE), NAMED(CL_INVALID_KERNEL_NAME), NAMED(CL_INVALID_KERNEL_DEFINITION),
    NAMED(CL_INVALID_KERNEL), NAMED(CL_INVALID_ARG_INDEX), NAMED(CL_INVALID_ARG_VALUE), NAMED(CL_INVALID_ARG_SIZE),
    NAMED(CL_INVALID_KERNEL_ARGS), NAMED(CL_INVALID_WORK_DIMENSION), NAMED(CL_INVALID_WORK_GROUP_SIZE),
    NAMED(CL_INVALID_WORK_ITEM_SIZE), NAMED(CL_INVALID_GLOBAL_OFFSET), NAMED(CL_INVALID_EVENT_WAIT_LIST),
    NAMED(CL_INVALID_EVENT), NAMED(CL_INVALID_OPERATION), NAMED(CL_INVALID_GL_OBJECT), NAMED(CL_INVALID_BUFFER_SIZE),
    NAMED(CL_INVALID_MIP_LEVEL), NAMED(CL_INVALID_GLOBAL_WORK_SIZE), NAMED(CL_INVALID_PROPERTY),
    NAMED(CL_INVALID_IMAGE_DESCRIPTOR), NAMED(CL_INVALID_COMPILER_OPTIONS), NAMED(CL_INVALID_LINKER_OPTIONS),
    NAMED(CL_INVALID_DEVICE_PARTITION_COUNT), NAMED(CL_INVALID_PIPE_SIZE), NAMED(CL_INVALID_DEVICE_QUEUE),
};
#undef NAMED
// clang-format on

TEST(StatusText, EveryStandardStatusReadsAsItsName)
{
    for (const Named &s : kStandardStatuses) {
        EXPECT_EQ(VXC::OpenCLErrToString(s.code), TextOfName(s.name)) << s.name;
    }
}

TEST(StatusText, CodesOutsideTheStandardSetAreUnknown)
{
    // The gap between the runtime and the invalid-argument statuses, the
    // first code past the table, vendor and extension codes, positives.
    const int codes[] = {-20, -25, -29, -71, -1001, -1093, INT_MIN, 1, INT_MAX};
    // INT_MIN has no positive counterpart in int, so a lookup that negated the code before a range
    // check would overflow on it. The positive values catch a lookup that ignores the sign.
    for (int code : codes) {
        EXPECT_EQ(VXC::OpenCLErrToString(code), "Unknown error code") << code;
    }
}

}  // namespace
