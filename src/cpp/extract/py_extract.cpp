#include "extract/py_extract.hpp"

#include <cstring>
#include <string_view>
#include <vector>

#include "extract/byte_search.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {
namespace {

bool is_ascii(std::string_view text) noexcept {
    unsigned char seen = 0;
    for (const char c : text) seen |= static_cast<unsigned char>(c);
    return seen < 0x80;
}

// The str of a value, as strict UTF-8 decoding makes it; an ASCII value of two
// or more bytes is copied straight into a new compact str (the decoder's own
// result for it), skipping the decoder's set-up. Shorter values keep the
// decoder, which hands out the interpreter's shared one-character strings.
py::str value_text(std::string_view value) {
    if (value.size() < 2 || !is_ascii(value)) return decode_utf8(value);
    auto text = steal_or_raise<py::str>(PyUnicode_New(static_cast<Py_ssize_t>(value.size()), 127));
    std::memcpy(PyUnicode_1BYTE_DATA(text.ptr()), value.data(), value.size());
    return text;
}

}  // namespace

py::object extract_between(py::bytes data, py::str start, py::str end) {
    const std::string_view end_text = text_view(end);
    // Only the first byte of the end text is used; there is none to take.
    if (end_text.empty()) raise_empty_end_text();
    const std::string_view start_text = text_view(start);
    if (start_text.empty()) raise_empty_start_text();

    BetweenScanner scanner{text_view(data), start_text, end_text[0]};
    py::list values;
    while (const auto span = scanner.next()) {
        const py::str value = value_text(scanner.data.substr(span->begin, span->end - span->begin));
        raise_if_failed(PyList_Append(values.ptr(), value.ptr()));
    }
    return std::move(values);
}

py::object apply_match(py::list vec, py::str start) {
    const std::string_view needle = text_view(start);
    // Every item is converted before any is tested, so a bad item fails the
    // call without a partial result. The views point into the items, which the
    // list keeps alive; no Python code runs while they are used.
    std::vector<std::string_view> texts;
    texts.reserve(vec.size());
    for (py::handle item : vec) texts.push_back(text_view(item));

    py::list results(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        results[i] = py::bool_(contains_bytes(texts[i], needle));
    return std::move(results);
}

}  // namespace morvane
