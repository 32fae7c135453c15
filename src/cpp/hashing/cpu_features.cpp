// Whether this processor can run the SHA-extension compression code.
#include "hashing/compress.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace morvane {

// A portable build takes the plain compression, as other processors do.
bool cpu_has_sha_extensions() noexcept {
#if (defined(__x86_64__) || defined(__i386__)) && !defined(MORVANE_PORTABLE)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool ssse3 = (ecx >> 9) & 1;
    const bool sse41 = (ecx >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const bool sha = (ebx >> 29) & 1;
    return ssse3 && sse41 && sha;
#else
    return false;
#endif
}

}  // namespace morvane
