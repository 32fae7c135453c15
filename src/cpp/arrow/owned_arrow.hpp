// Arrow C structures owned in C++: released when they go out of scope,
// unless moved on (a structure whose release callback is null owns nothing).
#pragma once
#include <utility>

#include <nanoarrow/nanoarrow.h>

namespace morvane {

template <class Structure>
class Owned {
  public:
    Owned() noexcept { value_.release = nullptr; }
    ~Owned() { reset(); }
    Owned(Owned&& other) noexcept : value_(other.value_) { other.value_.release = nullptr; }
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = other.value_;
            other.value_.release = nullptr;
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    Structure* get() noexcept { return &value_; }
    const Structure* get() const noexcept { return &value_; }
    bool holds() const noexcept { return value_.release != nullptr; }
    void reset() noexcept {
        if (value_.release != nullptr) value_.release(&value_);
        value_.release = nullptr;
    }

  private:
    Structure value_;
};

using OwnedArray = Owned<ArrowArray>;
using OwnedSchema = Owned<ArrowSchema>;
using OwnedStream = Owned<ArrowArrayStream>;

}  // namespace morvane
