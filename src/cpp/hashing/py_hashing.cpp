#include "hashing/py_hashing.hpp"

#include "hashing/engines.hpp"
#include "hashing/hmac_chain.hpp"
#include "module/py_errors.hpp"
#include "module/py_text.hpp"

namespace morvane {

py::object simple_hmac(const std::vector<std::string>& data, std::string_view algo) {
    const auto chain = hmac_chain(data, digest_kind_for_name(algo));
    // An empty list fails on d0, a single element on d1.
    if (!chain) raise_missing_element(data.size(), data.size());
    return py::str(*chain);
}

py::object simple_sha256(py::object data) {
    std::string_view bytes = text_view(data);
    Sha256Engine engine;
    engine.update(bytes);
    return py::str(engine.hex_digest());
}

}  // namespace morvane
