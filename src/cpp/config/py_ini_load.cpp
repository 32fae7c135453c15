#include "config/py_ini_load.hpp"
#include "module/py_not_ready.hpp"

namespace morvane {
py::dict ini_load(py::object, py::object, py::object, py::object) { not_implemented("ini_load"); }
}  // namespace morvane
