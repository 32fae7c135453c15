// The native CSV pipeline as Python sees it (private to the package): a plan
// made from an input's head and tail, and a scan that feeds the input's
// lines through the plan on worker threads and gives the profile.
#pragma once
#include <pybind11/pybind11.h>

#include "csv/column_extras.hpp"
#include "csv/profile_tallies.hpp"
#include "csv/py_profile_result.hpp"

namespace morvane {
namespace py = pybind11;

// The few cells only the interpreter can decide: evaluated as eval_type
// does, counted under the value's class or the exception's name, and noted
// into the wanted statistics and facts.
void resolve_deferred(BlockProfile& profile, ExtrasWanted wanted);

// The type of each column by the verdict of typed loading, from its class
// counts and facts, with the classes it was decided from: [(type name,
// "int,float"), ...]. A column with a class the interpreter named beyond the
// known ones is a string column.
py::list column_types(const ProfileHead& head, const BlockProfile& tallies);

// Registers _CsvPlan, _CsvScan, _combine_profiles and _VALUE_CLASSES.
void register_csv_scan(py::module_& m);

}  // namespace morvane
