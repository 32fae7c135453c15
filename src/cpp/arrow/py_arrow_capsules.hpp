// The Arrow PyCapsule interface: an ArrowSchema or ArrowArrayStream handed to
// Python as a capsule named "arrow_schema" or "arrow_array_stream". A
// consumer (pyarrow, polars, DuckDB, pandas) moves the structure out of the
// capsule, leaving its release callback null; the capsule's destructor
// releases whatever was not moved out, and frees the structure itself.
#pragma once
#include <pybind11/pybind11.h>

#include <nanoarrow/nanoarrow.h>

namespace morvane {

namespace py = pybind11;

// Each takes the structure (moved out of `schema` / `stream`, which is left
// released), also when making the capsule fails.
py::capsule schema_capsule(ArrowSchema* schema);
py::capsule stream_capsule(ArrowArrayStream* stream);

}  // namespace morvane
