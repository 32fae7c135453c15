// The date-layout scanner on any bytes: no crash, every match is a layout of
// the text's own length whose fields are within their digit ranges, and the
// result is the one of the picture-by-picture reading.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "evaluation/datetime_scan.hpp"
#include "reference_datetime_scan.hpp"

using namespace morvane;

namespace {

// Field by field: the padding bytes of the parts hold whatever the stack held.
bool same_parts(const DateTimeParts& a, const DateTimeParts& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.millisecond == b.millisecond && a.microsecond == b.microsecond &&
           a.offset == b.offset;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DateTimeScan scan = scan_datetime(text);
    const DateTimeScan reference = scan_datetime_reference(text);
    if (scan.kind != reference.kind || scan.form != reference.form || !same_parts(scan.parts, reference.parts))
        std::abort();
    if (scan.kind == DateTimeKind::none) {
        if (scan.form != 0) std::abort();
        return 0;
    }
    if (scan.form < 1 || scan.form > 54 || size < 4 || size > 32) std::abort();
    const DateTimeParts& p = scan.parts;
    if (p.month > 99 || p.day > 99 || p.hour > 99 || p.minute > 99 || p.second > 99) std::abort();
    if (p.millisecond > 999 || p.microsecond > 999999 || p.offset > 6039 || p.offset < -6039) std::abort();
    if (scan.kind == DateTimeKind::date && (p.hour || p.minute || p.second)) std::abort();
    datetime_fields_valid(scan);
    return 0;
}
