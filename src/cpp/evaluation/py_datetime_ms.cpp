/*
 * Defines a Python subclass of datetime that is built from milliseconds and keeps its results in
 * its own type where it can. Most operations copy the value into a plain datetime, let datetime do
 * the work, and pass the result to from_datetime, which converts it back only when it falls on a
 * whole millisecond. The functions share one set of constants and one static type object, both
 * filled by ready_datetime_ms_type, which must succeed before anything else here is used.
 */
#include "evaluation/py_datetime_ms.hpp"

#include "module/py_errors.hpp"

namespace morvane {
namespace {

// Made once, by the importing thread under the interpreter lock, then only
// read (the type object itself is changed only by PyType_Ready, then).
struct TypeObjects {
    // Borrowed from the caller, so release leaves it alone; the object pointers after it are
    // owned.
    const PyDateTime_CAPI* api = nullptr;
    PyObject* base_isoformat = nullptr;  // datetime.isoformat, called on our values
    PyObject* zero = nullptr;
    PyObject* thousand = nullptr;
    PyObject* default_separator = nullptr;  // "T"
    PyObject* default_timespec = nullptr;   // "milliseconds"
    PyObject* blank = nullptr;              // " ", the separator of str()
    PyObject* isoformat_name = nullptr;
    PyObject* replace_name = nullptr;
    PyObject* astimezone_name = nullptr;
    PyObject* millisecond_name = nullptr;
    PyObject* microsecond_name = nullptr;
    PyObject* fold_name = nullptr;
    PyObject* module_name = nullptr;
    PyObject* qualname_name = nullptr;
};

TypeObjects objects;
bool type_ready = false;
PyTypeObject ms_type = {};  // its head is set as PyVarObject_HEAD_INIT would
PyNumberMethods ms_number = {};

// Takes over a new reference. Null gives an empty holder that tests false, which is how failed
// calls are noticed below.
py::object steal(PyObject* object) noexcept { return py::reinterpret_steal<py::object>(object); }

bool is_datetime(PyObject* value) noexcept { return PyObject_TypeCheck(value, objects.api->DateTimeType); }
bool is_timedelta(PyObject* value) noexcept { return PyObject_TypeCheck(value, objects.api->DeltaType); }
// Also true for instances of subclasses, so code that must keep the exact class uses type_of
// instead.
bool is_ms(PyObject* value) noexcept { return PyObject_TypeCheck(value, &ms_type); }
PyObject* type_of(PyObject* value) noexcept { return reinterpret_cast<PyObject*>(Py_TYPE(value)); }

// The macro reads the datetime structure directly with no type check, so `value` must already be
// known to be a datetime.
int microsecond_of(PyObject* value) noexcept { return PyDateTime_DATE_GET_MICROSECOND(value); }

// A datetime with the fields of `value` and `microsecond`, of `type`.
PyObject* datetime_like(PyObject* value, int microsecond, PyTypeObject* type) noexcept {
    // This C API call takes true microseconds and does not pass through ms_new, so 250 ms is given
    // as 250000 whatever `type` is.
    return objects.api->DateTime_FromDateAndTimeAndFold(
        PyDateTime_GET_YEAR(value), PyDateTime_GET_MONTH(value), PyDateTime_GET_DAY(value),
        PyDateTime_DATE_GET_HOUR(value), PyDateTime_DATE_GET_MINUTE(value), PyDateTime_DATE_GET_SECOND(value),
        microsecond, PyDateTime_DATE_GET_TZINFO(value), PyDateTime_DATE_GET_FOLD(value), type);
}

// The same moment as a plain datetime: datetime's own operations on it give
// plain datetimes, which from_datetime then turns back.
PyObject* plain(PyObject* self) noexcept { return datetime_like(self, microsecond_of(self), objects.api->DateTimeType); }

// `value` (a new reference, or null for a failure) as an instance of `cls`
// when it is a datetime on a whole millisecond; anything else as it is.
PyObject* from_datetime(PyObject* cls, PyObject* value) noexcept {
    // Null passes through with its Python error still set, so callers can hand over the result of
    // a call unchecked. A microsecond of 250000 leaves no remainder and is converted; 250001
    // leaves 1 and stays a plain datetime, since milliseconds alone could not hold it.
    if (value == nullptr || !is_datetime(value) || microsecond_of(value) % 1000 != 0) return value;
    // The reference that came in is now owned here and dropped on every return, after the fields
    // have been read.
    const py::object owned = steal(value);
    if (cls == reinterpret_cast<PyObject*>(&ms_type)) return datetime_like(value, microsecond_of(value), &ms_type);
    // A subclass is made by calling it, with whatever constructor it has.
    const py::object positional = steal(Py_BuildValue(
        "(iiiiiiiO)", PyDateTime_GET_YEAR(value), PyDateTime_GET_MONTH(value), PyDateTime_GET_DAY(value),
        PyDateTime_DATE_GET_HOUR(value), PyDateTime_DATE_GET_MINUTE(value), PyDateTime_DATE_GET_SECOND(value),
        microsecond_of(value) / 1000, PyDateTime_DATE_GET_TZINFO(value)));
    // Fold goes by keyword because ms_new accepts it only that way. A subclass with its own
    // constructor has to take these eight positional arguments and this keyword.
    const py::object named = steal(Py_BuildValue("{s:i}", "fold", PyDateTime_DATE_GET_FOLD(value)));
    if (!positional || !named) return nullptr;
    return PyObject_Call(cls, positional.ptr(), named.ptr());
}

// datetime_ms(year, month, day, hour=0, minute=0, second=0, millisecond=0,
// tzinfo=None, *, fold=0): datetime's constructor with millisecond * 1000
// microseconds, after the millisecond itself is checked.
PyObject* ms_new(PyTypeObject* cls, PyObject* args, PyObject* kwargs) noexcept {
    // The order must match the format string and the pointers passed with it; the null ends the
    // list.
    static const char* const keywords[] = {"year", "month", "day", "hour", "minute", "second",
                                           "millisecond", "tzinfo", "fold", nullptr};
    PyObject *year, *month, *day;
    // Borrowed defaults. Parsing overwrites only those the caller gave, also with borrowed
    // references, so nothing here needs releasing.
    PyObject *hour = objects.zero, *minute = objects.zero, *second = objects.zero;
    PyObject *millisecond = objects.zero, *tzinfo = Py_None, *fold = objects.zero;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOO|OOOOO$O:datetime_ms", const_cast<char**>(keywords),
                                     &year, &month, &day, &hour, &minute, &second, &millisecond, &tzinfo, &fold))
        return nullptr;
    // Stays -1 for anything that is not an int, such as 2.5, so that the range test rejects it
    // too.
    long whole = -1;
    if (PyLong_Check(millisecond)) {
        int overflow = 0;
        // An int too large for a long gives -1 with no exception set, so it also ends at the range
        // test.
        whole = PyLong_AsLongAndOverflow(millisecond, &overflow);
        if (whole == -1 && PyErr_Occurred()) return nullptr;
    }
    // Tested before the multiplication, so that an error speaks of the millisecond the caller
    // wrote. The largest accepted value, 999, becomes 999000 microseconds.
    if (whole < 0 || whole > 999) return set_millisecond_out_of_range(millisecond);
    const py::object microsecond = steal(PyLong_FromLong(whole * 1000));
    if (!microsecond) return nullptr;
    // PyTuple_Pack takes its own references, so `microsecond` can still be released by its holder.
    const py::object positional =
        steal(PyTuple_Pack(8, year, month, day, hour, minute, second, microsecond.ptr(), tzinfo));
    const py::object named = steal(PyDict_New());
    if (!positional || !named || PyDict_SetItem(named.ptr(), objects.fold_name, fold) != 0) return nullptr;
    // Calling datetime's tp_new with `cls` allocates the requested class, subclasses included, and
    // leaves the checks of the remaining fields and of fold to datetime.
    return objects.api->DateTimeType->tp_new(cls, positional.ptr(), named.ptr());
}

PyObject* get_millisecond(PyObject* self, void*) noexcept { return PyLong_FromLong(microsecond_of(self) / 1000); }

PyObject* ms_from_datetime(PyObject* cls, PyObject* value) noexcept {
    // A method argument is borrowed but from_datetime consumes a reference; without this one the
    // caller's object would be released once too often.
    Py_INCREF(value);
    return from_datetime(cls, value);
}

PyObject* ms_plain(PyObject* self, PyObject*) noexcept { return plain(self); }

// plain(self).name(*args, **kwargs), kept as this type when it can be.
PyObject* through_plain(PyObject* self, PyObject* name, PyObject* args, PyObject* kwargs) noexcept {
    // The method is looked up on the plain copy to reach datetime's own version. Looked up on self
    // it would find this type's override and call itself without end.
    const py::object base = steal(plain(self));
    if (!base) return nullptr;
    const py::object method = steal(PyObject_GetAttr(base.ptr(), name));
    if (!method) return nullptr;
    // Passing the class of self, not ms_type, lets a subclass come back as itself.
    return from_datetime(type_of(self), PyObject_Call(method.ptr(), args, kwargs));
}

// replace() of datetime, where millisecond=N stands for microsecond=N * 1000
// (datetime's own replace would rebuild this type with a microsecond in the
// millisecond's place).
PyObject* ms_replace(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    // Stays null when no keywords are given, which PyObject_Call accepts.
    py::object named;
    if (kwargs != nullptr) {
        // A copy, so that the edits below do not show in the caller's dict.
        named = steal(PyDict_Copy(kwargs));
        if (!named) return nullptr;
        // Borrowed from the copy. Null means either absent or failed, and only the error indicator
        // tells which.
        PyObject* millisecond = PyDict_GetItemWithError(named.ptr(), objects.millisecond_name);
        if (millisecond == nullptr && PyErr_Occurred()) return nullptr;
        if (millisecond != nullptr) {
            // Computed before the entry is deleted, because deleting it may free the borrowed
            // millisecond. There is no range check here: 1000 becomes 1000000, which datetime's
            // replace rejects.
            const py::object microsecond = steal(PyNumber_Multiply(millisecond, objects.thousand));
            if (!microsecond || PyDict_DelItem(named.ptr(), objects.millisecond_name) != 0 ||
                PyDict_SetItem(named.ptr(), objects.microsecond_name, microsecond.ptr()) != 0)
                return nullptr;
        }
    }
    // A microsecond may still be given as such: 250000 keeps this type, 250001 yields a plain
    // datetime.
    return through_plain(self, objects.replace_name, args, named.ptr());
}

PyObject* ms_astimezone(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    return through_plain(self, objects.astimezone_name, args, kwargs);
}

// Rebuilt from the eight constructor arguments, so that a pickle never
// depends on how datetime stores its state.
PyObject* ms_reduce_ex(PyObject* self, PyObject*) noexcept {
    // Pickle takes a pair of callable and arguments. The class of self keeps subclasses, and the
    // division gives back the millisecond that ms_new expects. The protocol number is ignored, so
    // the form is the same for each.
    return Py_BuildValue("(O(iiiiiiiO))", type_of(self), PyDateTime_GET_YEAR(self), PyDateTime_GET_MONTH(self),
                         PyDateTime_GET_DAY(self), PyDateTime_DATE_GET_HOUR(self), PyDateTime_DATE_GET_MINUTE(self),
                         PyDateTime_DATE_GET_SECOND(self), microsecond_of(self) / 1000,
                         PyDateTime_DATE_GET_TZINFO(self));
}

PyObject* ms_isoformat(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    static const char* const keywords[] = {"sep", "timespec", nullptr};
    PyObject* separator = objects.default_separator;
    PyObject* timespec = objects.default_timespec;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:isoformat", const_cast<char**>(keywords), &separator,
                                     &timespec))
        return nullptr;
    // The function was fetched from the datetime class, so it is unbound and takes self first; it
    // also cannot lead back to this override. With the default timespec, 250 ms prints as .250 and
    // not .250000.
    return PyObject_CallFunctionObjArgs(objects.base_isoformat, self, separator, timespec, nullptr);
}

// str() is isoformat(" "), through the method so that a subclass's own
// isoformat is the one used.
PyObject* ms_str(PyObject* self) noexcept {
    // The separator is passed by position, so an overriding isoformat must accept it there.
    return PyObject_CallMethodObjArgs(self, objects.isoformat_name, objects.blank, nullptr);
}

PyObject* ms_repr(PyObject* self) noexcept {
    // Read from the class of self, so a subclass shows its own module and name.
    const py::object module = steal(PyObject_GetAttr(type_of(self), objects.module_name));
    const py::object qualname = steal(PyObject_GetAttr(type_of(self), objects.qualname_name));
    if (!module || !qualname) return nullptr;
    PyObject* tzinfo = PyDateTime_DATE_GET_TZINFO(self);
    // The bracket is left open for the two endings below: a value at 05:06:07.250 on 2021-03-04
    // gives "(2021, 3, 4, 5, 6, 7, 250" so far.
    const py::object head = steal(PyUnicode_FromFormat(
        "%S.%S(%d, %d, %d, %d, %d, %d, %d", module.ptr(), qualname.ptr(), PyDateTime_GET_YEAR(self),
        PyDateTime_GET_MONTH(self), PyDateTime_GET_DAY(self), PyDateTime_DATE_GET_HOUR(self),
        PyDateTime_DATE_GET_MINUTE(self), PyDateTime_DATE_GET_SECOND(self), microsecond_of(self) / 1000));
    if (!head) return nullptr;
    if (tzinfo == Py_None) return PyUnicode_FromFormat("%U)", head.ptr());
    return PyUnicode_FromFormat("%U, tzinfo=%R)", head.ptr(), tzinfo);
}

// self + timedelta and timedelta + self.
PyObject* ms_add(PyObject* left, PyObject* right) noexcept {
    // Python calls this slot for either operand order, so when the left side is not of this type,
    // the right side is.
    PyObject* self = is_ms(left) ? left : right;
    PyObject* other = self == left ? right : left;
    // Returning NotImplemented lets Python try the other operand and raise its usual TypeError if
    // that fails as well.
    if (!is_timedelta(other)) Py_RETURN_NOTIMPLEMENTED;
    const py::object base = steal(plain(self));
    // Adding to self directly would come straight back to this slot.
    if (!base) return nullptr;
    // A timedelta of 1500 microseconds added to .250 gives .251500, which is not a whole
    // millisecond, so the result is a plain datetime.
    return from_datetime(type_of(self), PyNumber_Add(base.ptr(), other));
}

// self - datetime is a timedelta, self - timedelta keeps this type; with self
// on the right, datetime's own subtraction.
PyObject* ms_subtract(PyObject* left, PyObject* right) noexcept {
    // Python tries a subclass's slot first, so a plain datetime minus self arrives here. Calling
    // datetime's slot directly avoids being dispatched back to this function.
    if (!is_ms(left)) return objects.api->DateTimeType->tp_as_number->nb_subtract(left, right);
    // Also true when the right side is a datetime_ms, since that is a datetime too.
    const bool by_datetime = is_datetime(right);
    if (!by_datetime && !is_timedelta(right)) Py_RETURN_NOTIMPLEMENTED;
    const py::object base = steal(plain(left));
    if (!base) return nullptr;
    // If the right side is a datetime_ms, this enters ms_subtract once more, now with a plain left
    // side, and ends at the first line.
    PyObject* difference = PyNumber_Subtract(base.ptr(), right);
    return by_datetime ? difference : from_datetime(type_of(left), difference);
}

// The alternate constructors: datetime's, then kept as this type when the
// result falls on a whole millisecond.
constexpr const char* alternate_names[] = {"now", "utcnow", "today", "fromtimestamp",
                                           "utcfromtimestamp", "fromordinal", "combine", "fromisoformat",
                                           "fromisocalendar", "strptime"};

// One function is stamped out per name, because a class method receives no sign of the name it was
// called by. The lookup goes to datetime and not to `cls`, whose constructor would take the
// microsecond for a millisecond. A current time with microsecond 123456 stays plain, and one with
// 123000 is converted.
template <size_t Index>
PyObject* alternate(PyObject* cls, PyObject* const* args, Py_ssize_t count, PyObject* kwnames) noexcept {
    const py::object base = steal(
        PyObject_GetAttrString(reinterpret_cast<PyObject*>(objects.api->DateTimeType), alternate_names[Index]));
    if (!base) return nullptr;
    // Keyword values follow the positional ones in `args`, and `count` covers only the positional
    // ones, which is the layout vectorcall expects.
    return from_datetime(cls, PyObject_Vectorcall(base.ptr(), args, static_cast<size_t>(count), kwnames));
}

// The method table has a single pointer type for functions of several signatures. Python picks the
// signature from the entry's flags, so flags and function must agree. The step through void (*)()
// keeps compilers from warning about the mismatch.
template <class Function>
PyCFunction as_method(Function function) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// These flags call for the four parameters of alternate, with the class first.
constexpr int alternate_flags = METH_FASTCALL | METH_KEYWORDS | METH_CLASS;
constexpr const char* alternate_doc =
    "datetime's constructor of the same name; the result is a datetime_ms when it falls on a whole millisecond.";

// Each number in alternate<N> is a position in alternate_names and must fit the name beside it: 3
// is fromtimestamp in both. The type keeps pointers into this table, so it has to live as long as
// the type.
PyMethodDef ms_methods[] = {
    {"_from_datetime", as_method(ms_from_datetime), METH_O | METH_CLASS,
     "The value as a datetime_ms when it falls on a whole millisecond, else the plain datetime."},
    {"_plain", as_method(ms_plain), METH_NOARGS, "The same moment as a plain datetime."},
    {"replace", as_method(ms_replace), METH_VARARGS | METH_KEYWORDS,
     "datetime.replace, with millisecond=N standing for microsecond=N * 1000."},
    {"astimezone", as_method(ms_astimezone), METH_VARARGS | METH_KEYWORDS, "datetime.astimezone(tz=None)."},
    {"__reduce_ex__", as_method(ms_reduce_ex), METH_O, "Pickles as the constructor's eight arguments."},
    {"isoformat", as_method(ms_isoformat), METH_VARARGS | METH_KEYWORDS,
     "isoformat(sep='T', timespec='milliseconds')"},
    {"now", as_method(alternate<0>), alternate_flags, alternate_doc},
    {"utcnow", as_method(alternate<1>), alternate_flags, alternate_doc},
    {"today", as_method(alternate<2>), alternate_flags, alternate_doc},
    {"fromtimestamp", as_method(alternate<3>), alternate_flags, alternate_doc},
    {"utcfromtimestamp", as_method(alternate<4>), alternate_flags, alternate_doc},
    {"fromordinal", as_method(alternate<5>), alternate_flags, alternate_doc},
    {"combine", as_method(alternate<6>), alternate_flags, alternate_doc},
    {"fromisoformat", as_method(alternate<7>), alternate_flags, alternate_doc},
    {"fromisocalendar", as_method(alternate<8>), alternate_flags, alternate_doc},
    {"strptime", as_method(alternate<9>), alternate_flags, alternate_doc},
    {nullptr, nullptr, 0, nullptr}};

// The null setter makes the attribute read-only.
PyGetSetDef ms_getset[] = {{"millisecond", get_millisecond, nullptr, "microsecond // 1000", nullptr},
                           {nullptr, nullptr, nullptr, nullptr, nullptr}};

constexpr const char* ms_doc =
    "A datetime that carries milliseconds.\n\n"
    "Built from year, month, day, hour, minute, second, millisecond and tz; its\n"
    "``microsecond`` is the millisecond times 1000, and its text forms show the\n"
    "milliseconds (``2021-03-04 05:06:07.250+00:00``).";

// Single failures are not handled as they occur: a null left by any of them fails the test at the
// end, and the caller then releases the rest. A new field needs a line here, in that test and in
// release.
bool make_objects(TypeObjects& made, const PyDateTime_CAPI& api) noexcept {
    made.api = &api;
    made.base_isoformat = PyObject_GetAttrString(reinterpret_cast<PyObject*>(api.DateTimeType), "isoformat");
    made.zero = PyLong_FromLong(0);
    made.thousand = PyLong_FromLong(1000);
    made.default_separator = PyUnicode_InternFromString("T");
    made.default_timespec = PyUnicode_InternFromString("milliseconds");
    made.blank = PyUnicode_InternFromString(" ");
    made.isoformat_name = PyUnicode_InternFromString("isoformat");
    made.replace_name = PyUnicode_InternFromString("replace");
    made.astimezone_name = PyUnicode_InternFromString("astimezone");
    made.millisecond_name = PyUnicode_InternFromString("millisecond");
    made.microsecond_name = PyUnicode_InternFromString("microsecond");
    made.fold_name = PyUnicode_InternFromString("fold");
    made.module_name = PyUnicode_InternFromString("__module__");
    made.qualname_name = PyUnicode_InternFromString("__qualname__");
    return made.base_isoformat && made.zero && made.thousand && made.default_separator && made.default_timespec &&
           made.blank && made.isoformat_name && made.replace_name && made.astimezone_name &&
           made.millisecond_name && made.microsecond_name && made.fold_name && made.module_name &&
           made.qualname_name;
}

void release(TypeObjects& made) noexcept {
    // Py_CLEAR skips nulls and leaves null behind, so a half-filled set can be released, and
    // releasing twice does nothing more.
    for (PyObject** object :
         {&made.base_isoformat, &made.zero, &made.thousand, &made.default_separator, &made.default_timespec,
          &made.blank, &made.isoformat_name, &made.replace_name, &made.astimezone_name, &made.millisecond_name,
          &made.microsecond_name, &made.fold_name, &made.module_name, &made.qualname_name})
        Py_CLEAR(*object);
}

}  // namespace

PyTypeObject* ready_datetime_ms_type(const PyDateTime_CAPI& api) noexcept {
    if (type_ready) return &ms_type;
    // Filled locally first, so a failure here leaves the shared constants untouched.
    TypeObjects made;
    if (!make_objects(made, api)) {
        release(made);
        return nullptr;
    }
    // Ownership moves with this plain copy, as the struct has no destructor; `made` must not be
    // released after it.
    objects = made;
    ms_number.nb_add = ms_add;
    ms_number.nb_subtract = ms_subtract;
    // The static object starts zeroed, so it is given its one lasting reference by hand.
    Py_SET_REFCNT(&ms_type, 1);
    ms_type.tp_name = "morvane._types.datetime_ms";
    ms_type.tp_doc = ms_doc;
    // datetime's own size, allocator and deallocator are inherited: an
    // instance is exactly a datetime with another type.
    ms_type.tp_basicsize = api.DateTimeType->tp_basicsize;
    // Subclassing from Python is allowed, which is why results are built from the class of self.
    ms_type.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
    // Set at run time, since datetime's type is known only through the C API pointer.
    ms_type.tp_base = api.DateTimeType;
    ms_type.tp_new = ms_new;
    ms_type.tp_repr = ms_repr;
    ms_type.tp_str = ms_str;
    ms_type.tp_as_number = &ms_number;
    ms_type.tp_methods = ms_methods;
    ms_type.tp_getset = ms_getset;
    // This fills in the inherited slots and builds the class dictionary from the tables, so the
    // fields above must be set before it.
    if (PyType_Ready(&ms_type) != 0) {
        release(objects);
        return nullptr;
    }
    // Set only after success, so the early return cannot hand out a type that is not ready.
    type_ready = true;
    return &ms_type;
}

// The address is valid from the start, but the type behind it is usable only once
// ready_datetime_ms_type has succeeded.
PyTypeObject* datetime_ms_type() noexcept { return &ms_type; }

}  // namespace morvane
