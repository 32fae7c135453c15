#include "hashing/py_hashing.hpp"

#include "hashing/engines.hpp"
#include "hashing/hmac_chain.hpp"
#include "module/py_text.hpp"

namespace morvane {

py::object simple_hmac(const std::vector<std::string>& data, std::string_view algo) {
    return py::str(hmac_chain(data, chain_digest_kind(data, algo)));
}

py::object simple_sha256(py::object data) {
    std::string_view bytes = text_view(data);
    Sha256Engine engine;
    engine.update(bytes);
    return py::str(engine.hex_digest());
}

}  // namespace morvane
