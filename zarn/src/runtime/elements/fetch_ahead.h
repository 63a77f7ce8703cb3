#pragma once
// The passes over a long element table ask for what they will read a few records on: its
// records, layout nodes and parts are out of the cache, and each record's loads would wait. A
// table that fits the cache does without, and without the instructions.
#include <cstddef>

namespace zarn {

// Records from which a table counts as long: about 1.5 MB of records.
inline constexpr size_t kLongTableRecords = 4096;

// How many records on a pass asks: at eight, the rectangle pass reached records and nodes whose
// lines had not yet come.
inline constexpr size_t kRecordFetchAhead = 16;

}  // namespace zarn
