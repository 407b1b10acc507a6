/** @file
 * The export marker of the library's C++ interface (the bounded routines'
 * C header has its own, NXGUARDC_API). It marks the declarations this
 * library exports; the version script decides which of the marked names
 * actually leave the shared object. Plain preprocessor: C compiles it too. */
#ifndef ORVEX_VISIBILITY_H
#define ORVEX_VISIBILITY_H

/** Marks a class, function or variable of the exported interface. */
#define ORVEX_EXPORT __attribute__((visibility("default")))
/** Marks a member of an exported class that stays inside the library. */
#define ORVEX_LOCAL __attribute__((visibility("hidden")))

#endif
