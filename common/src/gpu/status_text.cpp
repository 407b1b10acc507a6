// OpenCL status codes as the short English texts of the runtime's messages,
// and the one message of an OpenCL call that failed.
#include "status_text.h"

#include <unordered_map>

#include "gpu_log.h"

namespace VXC {
namespace {

// Translates OpenCL status codes into readable text and writes the runtime's common failure
// message with it. The constant rows are copied once into a hash table during static
// initialisation, and OpenCLErrToString looks codes up there. Both LogFailedCall forms build their
// message from that text, and CallSucceeded adds the test for success in front, so a caller can
// check and log a status in one expression. After initialisation the table is only read, so
// concurrent lookups need no lock.
struct StatusText {
    int code;
    const char *text;
};

// The rows are in no order that the lookup depends on, since they are hashed by code before use.
// The texts are string literals, so the pointers stay valid for the whole run.
constexpr StatusText kStatusTexts[] = {
    {CL_SUCCESS, "Success"},
    {CL_DEVICE_NOT_FOUND, "Device not found"},
    {CL_DEVICE_NOT_AVAILABLE, "Device not available"},
    {CL_COMPILER_NOT_AVAILABLE, "Compiler not available"},
    {CL_MEM_OBJECT_ALLOCATION_FAILURE, "Mem object allocation failure"},
    {CL_OUT_OF_RESOURCES, "Out of resources"},
    {CL_OUT_OF_HOST_MEMORY, "Out of host memory"},
    {CL_PROFILING_INFO_NOT_AVAILABLE, "Profiling info not available"},
    {CL_MEM_COPY_OVERLAP, "Mem copy overlap"},
    {CL_IMAGE_FORMAT_MISMATCH, "Image format mismatch"},
    {CL_IMAGE_FORMAT_NOT_SUPPORTED, "Image format not supported"},
    {CL_BUILD_PROGRAM_FAILURE, "Build program failure"},
    {CL_MAP_FAILURE, "Map failure"},
    {CL_MISALIGNED_SUB_BUFFER_OFFSET, "Misaligned sub buffer offset"},
    {CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST, "Exec status error for events in wait list"},
    {CL_COMPILE_PROGRAM_FAILURE, "Compile program failure"},
    {CL_LINKER_NOT_AVAILABLE, "Linker not available"},
    {CL_LINK_PROGRAM_FAILURE, "Link program failure"},
    {CL_DEVICE_PARTITION_FAILED, "Device partition failed"},
    {CL_KERNEL_ARG_INFO_NOT_AVAILABLE, "Kernel arg info not available"},
    {CL_INVALID_VALUE, "Invalid value"},
    {CL_INVALID_DEVICE_TYPE, "Invalid device type"},
    {CL_INVALID_PLATFORM, "Invalid platform"},
    {CL_INVALID_DEVICE, "Invalid device"},
    {CL_INVALID_CONTEXT, "Invalid context"},
    {CL_INVALID_QUEUE_PROPERTIES, "Invalid queue properties"},
    {CL_INVALID_COMMAND_QUEUE, "Invalid command queue"},
    {CL_INVALID_HOST_PTR, "Invalid host ptr"},
    {CL_INVALID_MEM_OBJECT, "Invalid mem object"},
    {CL_INVALID_IMAGE_FORMAT_DESCRIPTOR, "Invalid image format descriptor"},
    {CL_INVALID_IMAGE_SIZE, "Invalid image size"},
    {CL_INVALID_SAMPLER, "Invalid sampler"},
    {CL_INVALID_BINARY, "Invalid binary"},
    {CL_INVALID_BUILD_OPTIONS, "Invalid build options"},
    {CL_INVALID_PROGRAM, "Invalid program"},
    {CL_INVALID_PROGRAM_EXECUTABLE, "Invalid program executable"},
    {CL_INVALID_KERNEL_NAME, "Invalid kernel name"},
    {CL_INVALID_KERNEL_DEFINITION, "Invalid kernel definition"},
    {CL_INVALID_KERNEL, "Invalid kernel"},
    {CL_INVALID_ARG_INDEX, "Invalid arg index"},
    {CL_INVALID_ARG_VALUE, "Invalid arg value"},
    {CL_INVALID_ARG_SIZE, "Invalid arg size"},
    {CL_INVALID_KERNEL_ARGS, "Invalid kernel args"},
    {CL_INVALID_WORK_DIMENSION, "Invalid work dimension"},
    {CL_INVALID_WORK_GROUP_SIZE, "Invalid work group size"},
    {CL_INVALID_WORK_ITEM_SIZE, "Invalid work item size"},
    {CL_INVALID_GLOBAL_OFFSET, "Invalid global offset"},
    {CL_INVALID_EVENT_WAIT_LIST, "Invalid event wait list"},
    {CL_INVALID_EVENT, "Invalid event"},
    {CL_INVALID_OPERATION, "Invalid operation"},
    {CL_INVALID_GL_OBJECT, "Invalid gl object"},
    {CL_INVALID_BUFFER_SIZE, "Invalid buffer size"},
    {CL_INVALID_MIP_LEVEL, "Invalid mip level"},
    {CL_INVALID_GLOBAL_WORK_SIZE, "Invalid global work size"},
    {CL_INVALID_PROPERTY, "Invalid property"},
    {CL_INVALID_IMAGE_DESCRIPTOR, "Invalid image descriptor"},
    {CL_INVALID_COMPILER_OPTIONS, "Invalid compiler options"},
    {CL_INVALID_LINKER_OPTIONS, "Invalid linker options"},
    {CL_INVALID_DEVICE_PARTITION_COUNT, "Invalid device partition count"},
    {CL_INVALID_PIPE_SIZE, "Invalid pipe size"},
    {CL_INVALID_DEVICE_QUEUE, "Invalid device queue"},
};
// A row added or removed without changing this count stops the build.
static_assert(sizeof(kStatusTexts) / sizeof(kStatusTexts[0]) == 61, "one text per standard status");

// Runs during static initialisation, so another file's static initialiser must not log a failed
// call: the order between files is not fixed, and the table might not exist yet.
std::unordered_map<int, std::string> MakeStatusTable()
{
    std::unordered_map<int, std::string> table;
    for (const StatusText &row : kStatusTexts) {
        // emplace keeps the first entry for a code, so a later row repeating a code would be
        // ignored without a message.
        table.emplace(row.code, row.text);
    }
    return table;
}

// Filled while the library loads, read-only afterwards.
const std::unordered_map<int, std::string> g_openclErrorStrings = MakeStatusTable();

}  // namespace

std::string OpenCLErrToString(int code)
{
    // find is used because the table is const and an unknown code must not add an entry. A code
    // outside the rows, such as a vendor extension's, gets the fallback text rather than its
    // number.
    auto it = g_openclErrorStrings.find(code);
    return it == g_openclErrorStrings.end() ? std::string("Unknown error code") : it->second;
}

void LogFailedCall(const char *operation, const char *call, cl_int status)
{
    // A failed compile reported with CL_BUILD_PROGRAM_FAILURE reads "BuildProgram, clBuildProgram:
    // Build program failure".
    ORVEX_PLAIN_LOGE("%s, %s: %s", operation, call, OpenCLErrToString(status).c_str());
}

void LogFailedCall(const char *operation, const char *call, const std::string &subject, cl_int status)
{
    // The subject comes before the status text, separated by a comma, so both forms end with the
    // reason.
    ORVEX_PLAIN_LOGE("%s, %s: %s, %s", operation, call, subject.c_str(), OpenCLErrToString(status).c_str());
}

bool CallSucceeded(const char *operation, const char *call, cl_int status)
{
    // Success logs nothing. On failure this only reports: the caller still has to return and
    // release what it holds, as BuildSource does with a program that came back non-null.
    if (status == CL_SUCCESS) {
        return true;
    }
    LogFailedCall(operation, call, status);
    return false;
}

}  // namespace VXC
