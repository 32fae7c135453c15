// The number of distinct texts of a column: exact while there are at most
// exact_distinct_limit of them, estimated beyond. Its state depends only on
// the set of texts' hashes (text_hash), never on their order or on how the
// texts were shared out, so counters of threads, blocks and files merge into
// the counter of the whole.
//
// Exact: an open-addressing set of the 64-bit hashes (two different texts
// of 10,000 share a hash with a chance of about 3 in 10^12). It grows by
// doubling up to 16,384 slots (128 KiB) and is dropped when the set passes
// the limit.
// Estimated: a HyperLogLog of 2^14 one-byte registers (16 KiB; standard error
// 1.04 / 128 = 0.81%): the top 14 bits of a hash choose the register, which
// keeps the largest position of the first set bit among the other 50. Merging
// takes the larger of each pair of registers; the estimate is the improved
// raw estimator of Ertl (2017), without bias tables and good at every size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvane {

inline constexpr size_t exact_distinct_limit = 10000;
inline constexpr unsigned distinct_precision = 14;
inline constexpr size_t distinct_registers = size_t{1} << distinct_precision;
inline constexpr size_t largest_set = 16384;  // slots
static_assert(exact_distinct_limit <= largest_set * 3 / 4, "the largest set holds the limit");

struct DistinctCounter {
    // Exact while registers is empty: slots holds the hashes (0: empty
    // slot), a power of two in size (none before the first hash).
    std::vector<uint64_t> slots;
    size_t exact_count = 0;
    unsigned shift = 64;  // 64 - log2(slots.size()): a hash's top bits choose its first slot
    std::vector<uint8_t> registers;
};

namespace distinct_detail {
void grow_or_estimate(DistinctCounter& counter, uint64_t hash);
}  // namespace distinct_detail

inline void add_to_registers(std::vector<uint8_t>& registers, uint64_t hash) noexcept {
    const size_t index = static_cast<size_t>(hash >> (64 - distinct_precision));
    // The marker bit keeps the position within the 50 bits: at most 51.
    const uint64_t rest = (hash << distinct_precision) | (uint64_t{1} << (distinct_precision - 1));
    const auto rank = static_cast<uint8_t>(__builtin_clzll(rest) + 1);
    if (registers[index] < rank) registers[index] = rank;
}

// Adds the hash of a text (never 0). True unless the counter knows that it
// has taken this hash before: always true once it estimates. Allocates;
// throws std::bad_alloc only.
inline bool add_hash(DistinctCounter& counter, uint64_t hash) {
    if (!counter.registers.empty()) {
        add_to_registers(counter.registers, hash);
        return true;
    }
    if (!counter.slots.empty()) {
        const size_t mask = counter.slots.size() - 1;
        for (size_t i = static_cast<size_t>(hash >> counter.shift);; i = (i + 1) & mask) {
            const uint64_t held = counter.slots[i];
            if (held == hash) return false;
            if (held == 0) {
                // Half full at most, so that most look-ups end at their
                // first slot; the largest set holds the limit (61% full).
                if (((counter.exact_count + 1) * 2 > counter.slots.size() && counter.slots.size() < largest_set) ||
                    counter.exact_count == exact_distinct_limit)
                    break;
                counter.slots[i] = hash;
                ++counter.exact_count;
                return true;
            }
        }
    }
    distinct_detail::grow_or_estimate(counter, hash);
    return true;
}

// Adds every hash of `from` (a different counter) to `into`.
void merge(DistinctCounter& into, const DistinctCounter& from);

struct DistinctCount {
    uint64_t count = 0;
    bool exact = true;
};

// The exact count, or the estimate: rounded, and never below the limit plus
// one, since the counter only estimates past the limit.
DistinctCount distinct_count(const DistinctCounter& counter) noexcept;

// The sorted hashes of an exact counter (empty once it estimates): for
// comparing two counters' states.
std::vector<uint64_t> exact_hashes(const DistinctCounter& counter);

}  // namespace morvane
