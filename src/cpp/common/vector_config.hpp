// Whether the scanners compile their vector (SSE2) paths: MORVANE_SSE2 is 1
// where the compiler targets SSE2 (every x86-64 build) and 0 elsewhere, or in
// a build that asks for the byte loops alone (MORVANE_PORTABLE), which is how
// the loops that other processors run are built and tested here. Tested with
// `#if MORVANE_SSE2`; -Wundef makes a file that forgot this header fail.
#pragma once

#if defined(__SSE2__) && !defined(MORVANE_PORTABLE)
#define MORVANE_SSE2 1
#else
#define MORVANE_SSE2 0
#endif
