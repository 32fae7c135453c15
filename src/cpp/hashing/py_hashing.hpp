// simple_sha256 and simple_hmac: hex digests and HMAC chains.
#pragma once
#include <pybind11/pybind11.h>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/py_text_sequence.hpp"

namespace morvane {
namespace py = pybind11;
py::object simple_hmac(const TextSequence& data, std::string_view algo);
py::object simple_sha256(py::object data);
}  // namespace morvane
