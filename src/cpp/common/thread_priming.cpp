#include "common/thread_priming.hpp"

namespace morvane {
namespace {

struct Primer {};

}  // namespace

void prime_thread_exception_storage() noexcept {
    // A real throw goes through everything the runtime sets up per thread
    // for exceptions (the unwinder included); touching only the exception
    // globals, as std::uncaught_exceptions does, was measured not to be
    // enough to avoid the abort.
    try {
        throw Primer{};
    } catch (const Primer&) {
    }
}

}  // namespace morvane
