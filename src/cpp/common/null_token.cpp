/*
 * Compares a text with the null tokens of its own length, upper-casing only the text's bytes, so a
 * token stored in lower case would never match.
 */
#include "common/bytes.hpp"
#include "common/constants.hpp"

namespace morvane {

bool equals_null_token(std::string_view text) noexcept {
    for (std::string_view token : null_tokens) {
        if (token.size() != text.size()) continue;
        bool equal = true;
        for (size_t i = 0; i < text.size() && equal; ++i) {
            equal = ascii_upper(static_cast<unsigned char>(text[i])) == static_cast<unsigned char>(token[i]);
        }
        if (equal) return true;
    }
    return false;
}

}  // namespace morvane
