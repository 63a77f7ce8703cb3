#pragma once
// What a --cpu-boot DIR run sets up before its first frame: the folder, its frames.jsonl (one
// line per CPU-painted frame) and the painting pool.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zarn-base/src/output_file.h"
#include "zarn-base/src/result.h"
#include "zarn/src/render/cpu_boot/painter.h"

namespace zarn {

struct CpuBootRecord {
  std::string dir;
  cpu_boot::CpuPainter painter;  // with the painting pool, its threads − 1 workers
  uint32_t threads = 1;
  std::optional<OutputFile> frames;  // DIR/frames.jsonl
  uint32_t vendor = 0;               // the GPU adapter's PCI vendor id
};

// --cpu-boot-threads, at least 1 and at most the threads this process can run at once (a
// request of a trillion threads would otherwise end in a failed thread start).
uint32_t cpu_boot_thread_count(uint64_t requested);

// Makes the folder and frames.jsonl and starts the pool; the failure names the path.
Result<CpuBootRecord> cpu_boot_create(const std::string& dir, uint64_t threads, uint32_t vendor);
// The same, ending the process with "zarn: <path>: <cause>" (status 2) on a failure.
CpuBootRecord cpu_boot_open(const std::string& dir, uint64_t threads, uint32_t vendor);

// A path inside the folder.
std::string cpu_boot_path(const CpuBootRecord& record, std::string_view name);

}  // namespace zarn
