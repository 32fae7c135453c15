#include "module/py_fast_dispatch.hpp"

#include <memory>

#include "module/py_errors.hpp"
#include "module/py_text_argument.hpp"

namespace morvane {
namespace {

// Made once at load and never changed; owned by the capsule that is the
// function object's self, so it lives exactly as long as that function.
struct FastTextFunction {
    PyMethodDef definition{};
    PyObject* general = nullptr;  // the pybind11 function (owned)
    TextEvaluator evaluate = nullptr;
};

// Unnamed: the pointer is then taken without a name comparison on every call.
const char* const capsule_name = nullptr;

void free_function(PyObject* capsule) {
    auto* function = static_cast<FastTextFunction*>(PyCapsule_GetPointer(capsule, capsule_name));
    if (function == nullptr) {
        PyErr_Clear();
        return;
    }
    Py_XDECREF(function->general);
    delete function;
}

// Raised as the pybind11 function would raise it: the same translators.
PyObject* translate_current_exception() {
    try {
        throw;
    } catch (py::error_already_set& error) {
        error.restore();
        return nullptr;
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        throw;
#endif
    } catch (...) {
        if (py::detail::apply_exception_translators(
                py::detail::get_local_internals().registered_exception_translators))
            return nullptr;
        if (py::detail::apply_exception_translators(
                py::detail::get_internals().registered_exception_translators))
            return nullptr;
        PyErr_SetString(PyExc_SystemError, "Exception escaped from default exception translator!");
        return nullptr;
    }
}

PyObject* call(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const auto* function = static_cast<const FastTextFunction*>(PyCapsule_GetPointer(self, capsule_name));
    if (function == nullptr) return nullptr;
    std::string_view text;
    if (nargs == 1 && (kwnames == nullptr || PyTuple_GET_SIZE(kwnames) == 0) &&
        text_argument(args[0], text)) {
        try {
            return function->evaluate(text).release().ptr();
        } catch (...) {
            return translate_current_exception();
        }
    }
    return PyObject_Vectorcall(function->general, args, static_cast<size_t>(nargs), kwnames);
}

}  // namespace

py::object fast_text_function(py::handle general, TextEvaluator evaluate) {
    auto* general_function = reinterpret_cast<PyCFunctionObject*>(general.ptr());
    if (!PyCFunction_Check(general.ptr())) throw std::invalid_argument("not a builtin function");
    auto function = std::make_unique<FastTextFunction>();
    // The name and docstring live in the pybind11 function, which is kept.
    function->definition.ml_name = general_function->m_ml->ml_name;
    function->definition.ml_doc = general_function->m_ml->ml_doc;
    function->definition.ml_meth = reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&call));
    function->definition.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    function->general = general.inc_ref().ptr();
    function->evaluate = evaluate;
    py::object module_name = general.attr("__module__");
    // A capsule as self, as pybind11 does: the same __qualname__ and __self__ kind.
    PyObject* capsule = PyCapsule_New(function.get(), capsule_name, &free_function);
    if (capsule == nullptr) {
        Py_DECREF(function->general);
        raise_pending();
    }
    FastTextFunction* owned = function.release();  // now the capsule's
    auto self = py::reinterpret_steal<py::object>(capsule);
    return steal_or_raise(PyCFunction_NewEx(&owned->definition, self.ptr(), module_name.ptr()));
}

}  // namespace morvane
