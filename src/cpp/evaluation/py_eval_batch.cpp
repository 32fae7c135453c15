#include "evaluation/py_eval_batch.hpp"

#include <utility>

#include "evaluation/py_eval_datetime.hpp"
#include "evaluation/py_eval_type.hpp"
#include "module/py_errors.hpp"
#include "module/py_text_argument.hpp"

namespace morvane {
namespace {

using Evaluator = py::object (*)(std::string_view);

py::object evaluate_item(const char* function_name, Evaluator evaluate, size_t index,
                         PyObject* item) {
    std::string_view text;
    if (!text_argument(item, text)) raise_bad_batch_item(function_name, index, item);
    return evaluate(text);
}

// The result list, kept out of the cyclic collector while it is filled: a
// collection triggered meanwhile (many results are tracked objects) would walk
// the whole growing list each time. Its items are held by it, so none can be
// collected; it is tracked again when complete.
struct ResultList {
    py::list items;
    ResultList() : items(0) { PyObject_GC_UnTrack(items.ptr()); }
    void append(const py::object& value) {
        raise_if_failed(PyList_Append(items.ptr(), value.ptr()));
    }
    py::list finish() {
        PyObject_GC_Track(items.ptr());
        return std::move(items);
    }
};

// Lists and tuples by index (the item held while it is evaluated); any other
// iterable through its iterator.
py::list evaluate_all(const char* function_name, Evaluator evaluate, py::handle values) {
    PyObject* source = values.ptr();
    ResultList results;
    if (PyList_CheckExact(source) || PyTuple_CheckExact(source)) {
        const bool is_list = PyList_CheckExact(source);
        for (size_t i = 0;; ++i) {
            const Py_ssize_t size = is_list ? PyList_GET_SIZE(source) : PyTuple_GET_SIZE(source);
            if (static_cast<Py_ssize_t>(i) >= size) break;
            PyObject* borrowed = is_list ? PyList_GET_ITEM(source, static_cast<Py_ssize_t>(i))
                                         : PyTuple_GET_ITEM(source, static_cast<Py_ssize_t>(i));
            const auto item = py::reinterpret_borrow<py::object>(borrowed);
            results.append(evaluate_item(function_name, evaluate, i, item.ptr()));
        }
        return results.finish();
    }
    const auto iterator = steal_or_raise(PyObject_GetIter(source));
    for (size_t i = 0;; ++i) {
        auto item = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
        if (!item) {
            if (PyErr_Occurred()) raise_pending();
            break;
        }
        results.append(evaluate_item(function_name, evaluate, i, item.ptr()));
    }
    return results.finish();
}

}  // namespace

py::list eval_types(py::handle values) { return evaluate_all("eval_types", &eval_type, values); }

py::list eval_datetimes(py::handle values) {
    return evaluate_all("eval_datetimes", &eval_datetime, values);
}

}  // namespace morvane
