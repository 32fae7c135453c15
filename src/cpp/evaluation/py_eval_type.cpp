#include "evaluation/py_eval_type.hpp"
#include "module/py_not_ready.hpp"

namespace morvane {
py::object eval_type(std::string_view) { not_implemented("eval_type"); }
}  // namespace morvane
