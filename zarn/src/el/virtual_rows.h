#pragma once
// The rows a virtual stack builds itself: a key and an element per row index, so that the build
// can realise any window of rows (and remount rows entering it) without the view.
#include <cstdint>
#include <functional>
#include <string>

#include "zarn/src/el/el.h"

namespace zarn {

// What a row callable receives: the application state the build runs with and the row index.
struct RowContext {
  void* state = nullptr;
  uint64_t row = 0;
};

struct VirtualRows {
  std::function<std::string(const RowContext&, uint64_t)> key;
  std::function<El(const RowContext&, uint64_t)> build;
  uint64_t count = 0;
};

}  // namespace zarn
