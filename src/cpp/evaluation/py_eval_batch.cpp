#include "evaluation/py_eval_batch.hpp"

#include <utility>

#include "evaluation/py_eval_datetime.hpp"
#include "evaluation/py_eval_type.hpp"
#include "module/py_errors.hpp"
#include "module/py_text_argument.hpp"

namespace morvane {
namespace {

using Evaluator = py::object (*)(std::string_view);

constexpr Py_ssize_t prefetch_distance = 8;

// The evaluator is a template argument, so that it is inlined into the loop.
template <Evaluator evaluate>
py::object evaluate_item(const char* function_name, size_t index, PyObject* item) {
    std::string_view text;
    if (!text_argument(item, text)) raise_bad_batch_item(function_name, index, item);
    return evaluate(text);
}

// The result list, kept out of the cyclic collector while it is filled: a
// collection triggered meanwhile (many results are tracked objects) would walk
// the whole growing list each time. Its items are held by it, so none can be
// collected; it is tracked again when complete. For a list or tuple it is
// made at the source's size and filled in place; the empty places left when
// the source shrank meanwhile are cut off at the end (an untracked list that
// nothing else can see may hold empty places until then).
class ResultList {
  public:
    explicit ResultList(Py_ssize_t expected)
        : items_(steal_or_raise<py::list>(PyList_New(expected))), reserved_(expected) {
        PyObject_GC_UnTrack(items_.ptr());
    }
    void append(py::object value) {
        if (filled_ < reserved_) {
            PyList_SET_ITEM(items_.ptr(), filled_, value.release().ptr());
        } else {
            raise_if_failed(PyList_Append(items_.ptr(), value.ptr()));
        }
        ++filled_;
    }
    py::list finish() {
        if (filled_ < reserved_)
            raise_if_failed(PyList_SetSlice(items_.ptr(), filled_, reserved_, nullptr));
        PyObject_GC_Track(items_.ptr());
        return std::move(items_);
    }

  private:
    py::list items_;
    Py_ssize_t reserved_;
    Py_ssize_t filled_ = 0;
};

// Lists and tuples by index (the item held while it is evaluated); any other
// iterable through its iterator.
template <Evaluator evaluate>
py::list evaluate_all(const char* function_name, py::handle values) {
    PyObject* source = values.ptr();
    if (PyList_CheckExact(source) || PyTuple_CheckExact(source)) {
        const bool is_list = PyList_CheckExact(source);
        ResultList results(is_list ? PyList_GET_SIZE(source) : PyTuple_GET_SIZE(source));
        for (size_t i = 0;; ++i) {
            const Py_ssize_t size = is_list ? PyList_GET_SIZE(source) : PyTuple_GET_SIZE(source);
            if (static_cast<Py_ssize_t>(i) >= size) break;
            PyObject* const* items = is_list ? reinterpret_cast<PyListObject*>(source)->ob_item
                                             : reinterpret_cast<PyTupleObject*>(source)->ob_item;
            // The texts lie anywhere in memory: reading each one's header is
            // a cache miss that costs more than evaluating it, unless it was
            // asked for a few items ahead.
            if (static_cast<Py_ssize_t>(i) + prefetch_distance < size) {
                const char* ahead = reinterpret_cast<const char*>(items[static_cast<Py_ssize_t>(i) + prefetch_distance]);
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
            }
            PyObject* borrowed = items[i];
            const auto item = py::reinterpret_borrow<py::object>(borrowed);
            results.append(evaluate_item<evaluate>(function_name, i, item.ptr()));
        }
        return results.finish();
    }
    const auto iterator = steal_or_raise(PyObject_GetIter(source));
    ResultList results(0);
    for (size_t i = 0;; ++i) {
        auto item = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
        if (!item) {
            if (PyErr_Occurred()) raise_pending();
            break;
        }
        results.append(evaluate_item<evaluate>(function_name, i, item.ptr()));
    }
    return results.finish();
}

}  // namespace

py::list eval_types(py::handle values) { return evaluate_all<&eval_type>("eval_types", values); }

py::list eval_datetimes(py::handle values) {
    return evaluate_all<&eval_datetime>("eval_datetimes", values);
}

}  // namespace morvane
