#include "extract/py_extract.hpp"
#include "module/py_not_ready.hpp"

namespace morvane {
py::object extract_between(py::bytes, py::str, py::str) { not_implemented("extract_between"); }
py::object apply_match(py::list, py::str) { not_implemented("apply_match"); }
}  // namespace morvane
