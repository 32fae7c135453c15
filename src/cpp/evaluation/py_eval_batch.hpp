// eval_types and eval_datetimes: eval_type / eval_datetime over an iterable
// of texts in one call, the results in a list.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
namespace py = pybind11;

// [eval_type(v) for v in values]: the first item whose evaluation raises ends
// the call with that exception; an item that is not a str, bytes or
// bytearray (or a str that cannot be encoded as UTF-8) raises TypeError
// naming its index.
py::list eval_types(py::handle values);

// [eval_datetime(v) for v in values], with the same rules.
py::list eval_datetimes(py::handle values);

}  // namespace morvane
