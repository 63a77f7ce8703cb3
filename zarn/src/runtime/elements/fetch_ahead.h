#pragma once
// The passes over a long element table ask for what they will read a few records on: its
// records, layout nodes and parts are out of the cache, and each record's loads would wait. A
// table that fits the cache does without, and without the instructions.
#include <cstddef>

namespace zarn {

// Records from which a table counts as long: about 1.5 MB of records.
inline constexpr size_t kLongTableRecords = 4096;

// How many records on a pass asks: at eight, the rectangle pass reached records and nodes whose
// lines had not yet come. Twenty three-line records are 3.75 KB: a multiple of 4 KB ahead, the
// loads of the record asked for would wait on the stores to the one at hand of the same low
// address bits.
inline constexpr size_t kRecordFetchAhead = 20;

// Every line of a record a pass reaches a few records on; `Write` 1 where the pass writes it.
template <int Write = 0, class Record>
[[gnu::always_inline]] inline void fetch_record_lines(const Record* r) {
  const char* at = reinterpret_cast<const char*>(r);
#pragma GCC unroll 8
  for (size_t k = 0; k < sizeof(Record); k += 64) __builtin_prefetch(at + k, Write);
}

}  // namespace zarn
