#include "csv/py_eval_csv.hpp"
#include "module/py_not_ready.hpp"

namespace morvane {
py::object eval_csv(std::string_view) { not_implemented("eval_csv"); }
}  // namespace morvane
