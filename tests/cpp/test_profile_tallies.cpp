// Merging tallies in line order or across files, and their bytes for other
// processes.
#include <string>

#include "check.hpp"
#include "csv/profile_scan.hpp"
#include "csv/profile_tallies.hpp"
#include "reference_profile.hpp"

using namespace morvane;

namespace {

BlockProfile scan(const std::string& text) {
    BlockSettings settings;
    settings.comment = "#";
    BlockProfile profile;
    CHECK(profile_lines(text, settings, profile, nullptr, nullptr) == ScanStatus::done);
    return profile;
}

void test_following_lines_move_their_first_lines_and_files_keep_the_earliest() {
    BlockProfile total = scan("1,x\n# c\n2\n");
    count_named(total, 1, "SomeError", 2);
    BlockProfile next = scan("y,3.5\n4,5,6\n");
    count_named(next, 1, "SomeError", 1);
    count_named(next, 0, "decimal.Decimal", 2);
    BlockProfile kept = total;
    // Appends a copy, because next is needed again for the second merge below.
    append_profile(total, BlockProfile(next));
    CHECK(same_profile(total, [] {
        BlockProfile whole = scan("1,x\n# c\n2\ny,3.5\n4,5,6\n");
        count_named(whole, 1, "SomeError", 2);
        count_named(whole, 1, "SomeError", 4);
        count_named(whole, 0, "decimal.Decimal", 5);
        return whole;
    }()));
    append_profile(kept, std::move(next), LineNumbers::keep);
    const ColumnTally& first = kept.columns[0];
    CHECK_EQ(first.first_line[static_cast<size_t>(CellClass::int_value)], uint64_t{1});
    CHECK_EQ(first.first_line[static_cast<size_t>(CellClass::str_value)], uint64_t{1});  // "y", line 1 of its file
    // No cell of column 0 scans as a decimal, so this count comes from count_named:
    // "decimal.Decimal" goes to its cell class and takes no entry in named.
    CHECK_EQ(first.counts[static_cast<size_t>(CellClass::decimal_value)], uint64_t{1});
    CHECK(kept.named.size() == 1 && kept.named[0].count == 2 && kept.named[0].first_line == 2);
}

void test_tallies_come_back_from_their_bytes_and_refuse_others() {
    BlockProfile profile = scan("a,b\n1,2.5,x\n# c\n\n1.5e-99999999999999999999\n");
    count_named(profile, 0, "Odd", 3);
    // Without a deferred entry the round trip below would not cover that part of the profile.
    CHECK(!profile.deferred.empty());
    const std::string bytes = serialize_profile(profile);
    const std::optional<BlockProfile> back = deserialize_profile(bytes);
    CHECK(back.has_value() && same_profile(*back, profile));
    CHECK(same_profile(*deserialize_profile(serialize_profile(BlockProfile{})), BlockProfile{}));
    // Each proper prefix, the empty one included, must be refused, so that a cut-off transfer
    // cannot pass as a smaller profile.
    for (size_t size = 0; size < bytes.size(); ++size) CHECK(!deserialize_profile(bytes.substr(0, size)));
    std::string longer = bytes + "x";
    CHECK(!deserialize_profile(longer));
    std::string changed = bytes;
    changed[0] ^= 1;
    CHECK(!deserialize_profile(changed));
}

}  // namespace

int main() {
    test_following_lines_move_their_first_lines_and_files_keep_the_earliest();
    test_tallies_come_back_from_their_bytes_and_refuse_others();
    return check::report("profile_tallies");
}
