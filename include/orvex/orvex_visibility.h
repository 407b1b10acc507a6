// The one export marker of the library's C++ interface (the bounded
// routines' C header has its own). It marks the declarations this library
// exports; the version script decides which of the marked names actually
// leave the shared object.
#ifndef ORVEX_VISIBILITY_H
#define ORVEX_VISIBILITY_H

#define ORVEX_EXPORT __attribute__((visibility("default")))

#endif
