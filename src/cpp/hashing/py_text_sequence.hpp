// simple_hmac's `data`: a sequence of texts, str and bytes items read in place
// instead of copied. It accepts and refuses exactly what a list of
// std::string does (any sequence but str and bytes, each item a str, bytes or
// bytearray; the same "List[str]" in the signature), and keeps each item
// alive for the call.
#pragma once
#include <pybind11/pybind11.h>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {
namespace py = pybind11;

struct TextSequence {
    std::vector<std::string_view> texts;  // views into the items or the copies below
    std::vector<py::object> items;
    // A bytearray can change after it was read (a later item's __getitem__
    // may resize it), so it is copied when read, as a list of std::string
    // would copy it; a deque keeps each copy in place as more are added.
    std::deque<std::string> copies;
};

}  // namespace morvane

namespace pybind11 {
namespace detail {

template <>
struct type_caster<morvane::TextSequence> {
    PYBIND11_TYPE_CASTER(morvane::TextSequence, const_name("List[") + const_name(PYBIND11_STRING_NAME) +
                                                    const_name("]"));

    bool load(handle source, bool convert) {
        if (!isinstance<sequence>(source) || isinstance<bytes>(source) || isinstance<str>(source))
            return false;
        auto items = reinterpret_borrow<sequence>(source);
        value.texts.clear();
        value.items.clear();
        value.copies.clear();
        value.texts.reserve(items.size());
        value.items.reserve(items.size());
        for (auto item : items) {
            make_caster<std::string_view> text;
            if (!text.load(item, convert)) return false;
            std::string_view view = cast_op<std::string_view>(text);
            if (PyByteArray_Check(item.ptr())) {
                value.copies.emplace_back(view);
                view = value.copies.back();
            }
            // The item (a new reference for sequences that make their items
            // on demand) owns the bytes of a str or bytes view; neither changes.
            value.items.push_back(reinterpret_borrow<object>(item));
            value.texts.push_back(view);
        }
        return true;
    }
};

}  // namespace detail
}  // namespace pybind11
