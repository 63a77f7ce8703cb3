#pragma once
// Font blobs: the bytes of one font file, shared, with a process-wide unique id.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "zarn-base/src/result.h"

namespace text_engine {

struct BlobData {
  uint64_t id = 0;
  std::span<const uint8_t> bytes;
  // Set when the bytes are a private mapping of a file; unmapped with the blob.
  void* mapping = nullptr;
  size_t mapping_len = 0;

  BlobData() = default;
  BlobData(const BlobData&) = delete;
  BlobData& operator=(const BlobData&) = delete;
  ~BlobData();
};

// Shared across threads (caches key faces by the id, never by the bytes).
using FontBlob = std::shared_ptr<const BlobData>;

// Takes the next id of the process-wide counter (starts at 0, one fetch-and-add per blob).
uint64_t next_blob_id();

// Bytes that live for the whole process (the built-in faces): nothing is copied.
FontBlob blob_from_static(std::span<const uint8_t> bytes);

// Maps a file read-only: pages are read on demand, so a large collection file costs
// address space, not memory, and is never read whole.
zarn::Result<FontBlob> blob_from_file(const std::string& path);

}  // namespace text_engine
