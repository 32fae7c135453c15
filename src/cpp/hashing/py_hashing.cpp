#include "hashing/py_hashing.hpp"
#include "module/py_not_ready.hpp"

namespace morvane {
py::object simple_hmac(const std::vector<std::string>&, std::string_view) { not_implemented("simple_hmac"); }
py::object simple_sha256(py::object) { not_implemented("simple_sha256"); }
}  // namespace morvane
