#include "module/thread_priming.hpp"

namespace morvane {
namespace {

struct Primer {};

}  // namespace

void prime_thread_exception_storage() noexcept {
    // A real throw reaches everything the runtime sets up per thread for
    // exceptions; a query such as std::uncaught_exceptions would only
    // allocate part of it.
    try {
        throw Primer{};
    } catch (const Primer&) {
    }
}

}  // namespace morvane
