// The module's entry point and the registration of its eight functions.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <utility>

#include "arrow/py_arrow_cell_table.hpp"
#include "arrow/py_csv_convert.hpp"
#include "arrow/py_csv_load.hpp"
#include "config/py_ini_load.hpp"
#include "csv/py_eval_csv.hpp"
#include "evaluation/py_cell_class_objects.hpp"
#include "evaluation/py_datetime_ms.hpp"
#include "evaluation/py_eval_batch.hpp"
#include "csv/py_csv_scan.hpp"
#include "evaluation/py_eval_datetime.hpp"
#include "evaluation/py_eval_type.hpp"
#include "evaluation/py_value_builders.hpp"
#include "extract/py_extract.hpp"
#include "hashing/py_hashing.hpp"
#include "module/py_errors.hpp"
#include "module/py_fast_dispatch.hpp"
#include "module/py_state.hpp"
#include "common/thread_priming.hpp"
#include "module/version_check.hpp"

namespace py = pybind11;

namespace {

constexpr const char* module_doc =
    "\n"
    "        morvane\n"
    "        -----------------------\n"
    "        .. currentmodule:: morvane\n"
    "\n"
    "        .. autosummary::\n"
    "           :toctree: _generate\n"
    "\n"
    "            ini_load\n"
    "            eval_type\n"
    "            simple_hmac\n"
    "            sha256\n"
    "            extract_between\n"
    "    ";

// A function stored under the private attribute `attribute` whose own name
// (its __name__ and the name in its docstring's signature) is `name`.
template <class Function, class... Extra>
void add_private_function(py::module_& m, const char* attribute, const char* name, Function&& function,
                          const Extra&... extra) {
    py::cpp_function made(std::forward<Function>(function), py::name(name), py::scope(m), extra...);
    m.add_object(attribute, made);
}

const char* const compiled_version = PYBIND11_TOSTRING(PY_MAJOR_VERSION) "." PYBIND11_TOSTRING(PY_MINOR_VERSION);

void fill_module(py::module_& m) {
    m.doc() = module_doc;
    m.def("ini_load", &morvane::ini_load, "loads config-files into dictionary",
          py::arg("files") = 0, py::arg("sections") = 0, py::arg("keys") = 0,
          py::arg("defaults") = 0);
    m.def("eval_type", &morvane::eval_type, "evaluate string into python object",
          py::arg("value"));
    m.def("eval_datetime", &morvane::eval_datetime,
          "evaluate string into python datetime object", py::arg("value"));
    m.def("eval_csv", &morvane::eval_csv,
          "evaluate csv string / bytes and extracts meta information", py::arg("value"));
    m.def("extract_between", &morvane::extract_between,
          "extracts values by start and end pattern", py::arg("data"), py::arg("start"),
          py::arg("end"));
    m.def("apply_match", &morvane::apply_match, "extracts values by start and end pattern",
          py::arg("vec"), py::arg("start"));
    m.def("simple_hmac", &morvane::simple_hmac, "hashes multiple strings with key",
          py::arg("data"), py::arg("algo") = "SHA256");
    m.def("simple_sha256", &morvane::simple_sha256, "hashes multiple strings with key",
          py::arg("data").none(false));
    // The batch forms are private names here, so that the module's public
    // names are its eight functions; they keep their own names (in __name__
    // and the signature line), under which the package publishes them.
    add_private_function(m, "_eval_types", "eval_types", [](const py::iterable& values) { return morvane::eval_types(values); }, "evaluate each string of an iterable into python objects", py::arg("values"));
    add_private_function(m, "_eval_datetimes", "eval_datetimes", [](const py::iterable& values) { return morvane::eval_datetimes(values); }, "evaluate each string of an iterable into python datetime objects", py::arg("values"));
    // One positional text, the usual call, skips the general argument handling.
    m.attr("eval_type") = morvane::fast_text_function(m.attr("eval_type"), &morvane::eval_type);
    m.attr("eval_datetime") =
        morvane::fast_text_function(m.attr("eval_datetime"), &morvane::eval_datetime);
    // A test hook of the Arrow export (private): a table of cell texts read
    // back through the Arrow PyCapsule interface.
    // pybind11 registers a class once per process: an import retried after
    // a failed one finds it registered and reuses it.
    if (const auto* registered = py::detail::get_type_info(typeid(morvane::ArrowCellTable))) {
        m.attr("_ArrowCellTable") = py::handle(reinterpret_cast<PyObject*>(registered->type));
    } else {
        py::class_<morvane::ArrowCellTable>(m, "_ArrowCellTable")
            .def("__arrow_c_stream__", &morvane::arrow_c_stream, py::arg("requested_schema") = py::none())
            .def("__arrow_c_schema__", &morvane::arrow_c_schema);
    }
    m.def("_arrow_from_cells", &morvane::arrow_from_cells, py::arg("names"), py::arg("types"), py::arg("rows"),
          py::arg("batch_rows") = 0, py::arg("int_max_str_digits") = 4300);
    m.attr("__name__") = "_morvane";
    m.attr("__version__") = MORVANE_VERSION;
}

// The datetime_ms type, which the package publishes as
// morvane._types.datetime_ms (that module imports it from here).
bool add_datetime_ms_type(py::module_& m) {
    PyTypeObject* type = morvane::ready_datetime_ms_type(*morvane::python_objects().datetime_api);
    return type != nullptr && PyModule_AddObjectRef(m.ptr(), "_datetime_ms", reinterpret_cast<PyObject*>(type)) == 0;
}

// The module is placed in sys.modules first, so that a module imported at
// load that imports _morvane in turn finds this very module object (with its
// functions registered) instead of loading the extension a second time.
bool import_load_time_objects(py::module_& m) {
    PyObject* modules = PyImport_GetModuleDict();
    if (PyDict_SetItemString(modules, "_morvane", m.ptr()) != 0) return false;
    if (morvane::load_python_objects() && add_datetime_ms_type(m) && morvane::load_value_builders() &&
        morvane::load_cell_class_objects()) return true;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    if (PyDict_GetItemString(modules, "_morvane") == m.ptr()) PyDict_DelItemString(modules, "_morvane");
    PyErr_Restore(type, value, traceback);
    return false;
}

}  // namespace

static PyModuleDef morvane_module_def;

extern "C" PYBIND11_EXPORT PyObject* PyInit__morvane() {
    const char* runtime_version = Py_GetVersion();
    if (!morvane::interpreter_version_matches(compiled_version, runtime_version)) {
        morvane::set_version_mismatch(compiled_version, runtime_version);
        return nullptr;
    }
    PYBIND11_ENSURE_INTERNALS_READY
    // Under memory pressure later, the importing thread's first exception
    // would otherwise abort the process instead of raising MemoryError.
    morvane::prime_thread_exception_storage();
    try {
        auto m = py::module_::create_extension_module("_morvane", nullptr, &morvane_module_def);
        fill_module(m);
        // A failed import of a load-time object fails the import with that error.
        if (!import_load_time_objects(m)) return nullptr;
        // The classes of the native CSV pipeline behind morvane.profile_csv
        // (private; the package wraps them), registered only once the import
        // cannot fail: a type stays registered for the process.
        morvane::register_csv_scan(m);
        morvane::register_csv_convert(m);
        morvane::register_csv_load(m);
        return m.release().ptr();
    }
    PYBIND11_CATCH_INIT_EXCEPTIONS
}
