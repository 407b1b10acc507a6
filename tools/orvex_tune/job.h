// What to tune: a kernel, its global sizes and how to build its arguments.
//
// One job is one line of words:
//     NAME GLOBAL ARG...
// GLOBAL is one to three sizes joined by 'x' (2000x1500). Each ARG is
// KIND:VALUE in the kernel's argument order:
//     buf:BYTES[:FILL]  a buffer of BYTES in the host's shared memory,
//                       imported without copies; FILL is zero (default),
//                       rand (pseudo-random bytes) or rand10 (pseudo-random
//                       10-bit samples in 16-bit little-endian words)
//     i16 u16 i32 u32 i64 u64 f32 f64:NUMBER  a scalar of that type
// A job file holds one job per line; '#' starts a comment, blank lines are
// skipped and a line ending in '\' continues on the next.
#ifndef ORVEX_TUNE_JOB_H
#define ORVEX_TUNE_JOB_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvex_tune {

enum class Fill { kZero, kRandom, kRandom10 };

enum class ArgKind { kBuffer, kI16, kU16, kI32, kU32, kI64, kU64, kF32, kF64 };

struct JobArg {
    ArgKind kind = ArgKind::kI32;
    uint32_t bytes = 0;  // kBuffer
    Fill fill = Fill::kZero;
    // Scalars: the value's bytes from the first, in host order.
    unsigned char value[8] = {};
};

struct Job {
    std::string name;
    std::vector<size_t> global;  // 1 to 3 sizes, none 0
    std::vector<JobArg> args;
};

// Parses one job; on failure returns false and says why in *error.
bool ParseJob(const std::string &line, Job *job, std::string *error);

// Parses a whole job file's text; origin (the file name) prefixes messages
// with the line number.
bool ParseJobText(const std::string &text, const std::string &origin, std::vector<Job> *jobs, std::string *error);

// The text of GLOBAL or of a local size: "2000x1500".
std::string SizesText(const std::vector<size_t> &sizes);

}  // namespace orvex_tune

#endif
