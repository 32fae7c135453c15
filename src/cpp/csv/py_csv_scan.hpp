// The native CSV pipeline as Python sees it (private to the package): a plan
// made from an input's head and tail, and a scan that feeds the input's
// lines through the plan on worker threads and gives the profile.
#pragma once
#include <pybind11/pybind11.h>

namespace morvane {
namespace py = pybind11;

// Registers _CsvPlan, _CsvScan, _combine_profiles and _VALUE_CLASSES.
void register_csv_scan(py::module_& m);

}  // namespace morvane
