// The C++ runtime keeps its exception bookkeeping in thread-local storage.
// When the runtime library was loaded with the module (as under CPython),
// that storage is allocated on a thread's first exception; if memory has run
// out by then, the allocation fails and the process aborts ("cannot allocate
// memory for thread-local data") instead of raising MemoryError. Priming a
// thread throws and catches one exception while memory is still there.
//
// Call it once at the start of every thread that runs module code: the
// module's load primes the importing thread; a worker thread the module
// starts calls it as its first statement. Other Python threads that call the
// module are not primed: their first exception can still meet exhausted
// memory.
#pragma once

namespace morvane {

void prime_thread_exception_storage() noexcept;

}  // namespace morvane
