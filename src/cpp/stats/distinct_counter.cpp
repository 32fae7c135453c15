/*
 * Keeps a counter of distinct hashes through its two states and turns either one into a number. A
 * hash that does not fit the set arrives in grow_or_estimate, which rebuilds the set at a larger
 * size or replays its hashes into registers; the change to registers is one-way. merge brings two
 * counters together whatever state each is in, and distinct_count reads the set's count or runs
 * the estimator over a histogram of the registers.
 */
#include "stats/distinct_counter.hpp"

#include <algorithm>
#include <cmath>

namespace morvane {
namespace {

constexpr size_t first_slot_count = 16;

// Needs a free slot, or the probe would not end, and a power-of-two size for the mask. With 16
// slots and shift 60, a hash whose top four bits are 1111 starts at slot 15 and wraps to slot 0.
// The caller keeps the count.
void insert_new(std::vector<uint64_t>& slots, unsigned shift, uint64_t hash) noexcept {
    const size_t mask = slots.size() - 1;
    size_t i = static_cast<size_t>(hash >> shift);
    while (slots[i] != 0 && slots[i] != hash) i = (i + 1) & mask;
    slots[i] = hash;
}

unsigned log2_of(size_t power_of_two) noexcept {
    return static_cast<unsigned>(__builtin_ctzll(static_cast<unsigned long long>(power_of_two)));
}

// The registers are complete before the counter changes, so a failed allocation leaves the exact
// set intact.
void start_estimating(DistinctCounter& counter) {
    std::vector<uint8_t> registers(distinct_registers, 0);
    for (const uint64_t held : counter.slots)
        if (held != 0) add_to_registers(registers, held);
    counter.registers = std::move(registers);
    // The set's memory is given back, not only emptied.
    std::vector<uint64_t>().swap(counter.slots);
    counter.exact_count = 0;
    counter.shift = 64;
}

// Ertl's sigma and tau series (both converge in a few dozen steps).
double sigma(double x) noexcept {
    // Reached when every register is 0; the infinite sum makes the estimate 0.
    if (x == 1.0) return INFINITY;
    double y = 1.0, z = x, previous;
    do {
        x *= x;
        previous = z;
        z += x * y;
        y += y;
    } while (z != previous);
    return z;
}

double tau(double x) noexcept {
    if (x == 0.0 || x == 1.0) return 0.0;
    double y = 1.0, z = 1.0 - x, previous;
    do {
        x = std::sqrt(x);
        previous = z;
        y *= 0.5;
        z -= (1.0 - x) * (1.0 - x) * y;
    } while (z != previous);
    return z / 3.0;
}

double estimate(const std::vector<uint8_t>& registers) noexcept {
    constexpr unsigned q = 64 - distinct_precision;  // bits below the index
    // Ranks run from 0 (register untouched) to q + 1 = 51, hence 52 entries.
    uint64_t histogram[q + 2] = {};
    for (const uint8_t rank : registers) ++histogram[rank];
    const double m = static_cast<double>(distinct_registers);
    double z = m * tau(1.0 - static_cast<double>(histogram[q + 1]) / m);
    // Each pass halves what was gathered so far, so the count at rank k ends with weight 2^-k.
    for (unsigned k = q; k >= 1; --k) z = 0.5 * (z + static_cast<double>(histogram[k]));
    z += m * sigma(static_cast<double>(histogram[0]) / m);
    const double alpha = 0.5 / std::log(2.0);
    return alpha * m * m / z;
}

}  // namespace

namespace distinct_detail {

// A new hash that the set has no room for: a set twice the size, or the
// registers once the set would pass the limit.
void grow_or_estimate(DistinctCounter& counter, uint64_t hash) {
    if (counter.exact_count >= exact_distinct_limit) {
        start_estimating(counter);
        add_to_registers(counter.registers, hash);
        return;
    }
    // The ninth hash in 16 slots leads here: 9 * 2 > 16, so 32 slots and shift 59.
    const size_t size = counter.slots.empty() ? first_slot_count : 2 * counter.slots.size();
    std::vector<uint64_t> slots(size, 0);
    const unsigned shift = 64 - log2_of(size);
    for (const uint64_t held : counter.slots)
        if (held != 0) insert_new(slots, shift, held);
    insert_new(slots, shift, hash);
    counter.slots = std::move(slots);
    counter.shift = shift;
    ++counter.exact_count;
}

}  // namespace distinct_detail

void merge(DistinctCounter& into, const DistinctCounter& from) {
    if (!from.registers.empty()) {
        if (into.registers.empty()) {
            // The hashes of into's set join a copy of from's registers.
            std::vector<uint8_t> registers = from.registers;
            for (const uint64_t held : into.slots)
                if (held != 0) add_to_registers(registers, held);
            into.registers = std::move(registers);
            std::vector<uint64_t>().swap(into.slots);
            into.exact_count = 0;
            into.shift = 64;
            return;
        }
        for (size_t i = 0; i < distinct_registers; ++i)
            into.registers[i] = std::max(into.registers[i], from.registers[i]);
        return;
    }
    // add_hash skips duplicates and may switch into to registers partway through.
    for (const uint64_t held : from.slots)
        if (held != 0) add_hash(into, held);
}

DistinctCount distinct_count(const DistinctCounter& counter) noexcept {
    DistinctCount result;
    if (counter.registers.empty()) {
        result.count = counter.exact_count;
        return result;
    }
    result.exact = false;
    const double value = std::floor(estimate(counter.registers) + 0.5);
    const auto least = static_cast<double>(exact_distinct_limit + 1);
    // Registers all at their top (some 2^64 texts) estimate no finite count.
    const double most = 18446744073709549568.0;  // the largest double below 2^64
    // The negated test also sends infinity to the maximum, since converting it to an integer is
    // undefined.
    result.count = !(value < most) ? UINT64_MAX : static_cast<uint64_t>(value > least ? value : least);
    return result;
}

std::vector<uint64_t> exact_hashes(const DistinctCounter& counter) {
    std::vector<uint64_t> hashes;
    for (const uint64_t held : counter.slots)
        if (held != 0) hashes.push_back(held);
    // Slot order varies with insertion order, so only sorted lists compare equal for equal sets.
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

}  // namespace morvane
