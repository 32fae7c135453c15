// The column type of typed loading, decided from all cells of a column.
#pragma once
#include "arrow/column_facts.hpp"
#include "arrow/column_type.hpp"

namespace morvane {

// Nulls (empty cells, null words) take no part. With the other cells:
//   only int, all within int64                  -> int64
//   only int, some beyond, all of <= 38 digits  -> decimal128(38, 0)
//   float, or float and int with every |int| <= 2**53 -> float64
//   Decimal, alone or with int and float, every text readable and
//     p = largest scale + largest integer digits <= 38 -> decimal128(p, s)
//   only bool -> bool; only UUID -> uuid; only date -> date32
//   only time, every offset zero                -> time64[us]
//   datetime and/or datetime_ms                 -> timestamp[us, UTC]
//   no cell at all but nulls                    -> null
//   anything else (str, addresses, other mixes, exceptions) -> string
ColumnType decide_column_type(const ColumnFacts& facts) noexcept;

}  // namespace morvane
