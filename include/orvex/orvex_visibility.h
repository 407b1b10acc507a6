// The export marker of the library's C++ interface (the bounded routines' C
// header has its own). It marks the declarations this library exports; the
// version script decides which of the marked names actually leave the shared
// object.
#ifndef ORVEX_VISIBILITY_H
#define ORVEX_VISIBILITY_H

#define ORVEX_EXPORT __attribute__((visibility("default")))
// Members of an exported class that stay inside the library.
#define ORVEX_LOCAL __attribute__((visibility("hidden")))

#endif
