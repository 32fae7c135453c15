#include "extract/py_extract.hpp"

#include <string_view>
#include <vector>

#include "extract/byte_search.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {

py::object extract_between(py::bytes data, py::str start, py::str end) {
    const std::string_view end_text = text_view(end);
    // Only the first byte of the end text is used; there is none to take.
    if (end_text.empty()) raise_empty_end_text();
    const std::string_view start_text = text_view(start);
    if (start_text.empty()) raise_empty_start_text();

    BetweenScanner scanner{text_view(data), start_text, end_text[0]};
    py::list values;
    while (const auto span = scanner.next())
        values.append(decode_utf8(scanner.data.substr(span->begin, span->end - span->begin)));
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
