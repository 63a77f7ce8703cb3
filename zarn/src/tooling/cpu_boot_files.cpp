/*
 * Sets up the record a CPU painting run works with, bounding its thread count and joining its
 * paths. One entry point reports a failure to its caller, the other wraps it and ends the process.
 */
#include "zarn/src/tooling/cpu_boot_files.h"

#include <algorithm>

#include "zarn-base/src/parallelism.h"
#include "zarn/src/tool_core/usage.h"

namespace zarn {
namespace {

// Without a processor count the default of --cpu-boot-threads is the limit.
constexpr uint32_t kThreadsWhenUnknown = 6;

}  // namespace

uint32_t cpu_boot_thread_count(uint64_t requested) {
  const uint64_t limit = available_parallelism().value_or(kThreadsWhenUnknown);
  // The inner max keeps the upper bound from falling below 1, which std::clamp requires. With 8
  // processors, 0 becomes 1 and 64 becomes 8.
  return static_cast<uint32_t>(std::clamp<uint64_t>(requested, 1, std::max<uint64_t>(limit, 1)));
}

std::string cpu_boot_path(const CpuBootRecord& record, std::string_view name) {
  std::string p = record.dir;
  if (!p.empty() && p.back() != '/') p += '/';
  p += name;
  return p;
}

Result<CpuBootRecord> cpu_boot_create(const std::string& dir, uint64_t threads, uint32_t vendor) {
  if (Status made = create_folders(dir); !made) return error(made.error());
  CpuBootRecord record;
  record.dir = dir;
  record.vendor = vendor;
  record.threads = cpu_boot_thread_count(threads);
  Result<OutputFile> frames = OutputFile::create(cpu_boot_path(record, "frames.jsonl"));
  if (!frames) return error(frames.error());
  record.frames = std::move(*frames);
  // The pool starts last, so a folder or file that cannot be made returns before any thread
  // exists.
  record.painter = cpu_boot::start_painting_pool(record.threads);
  return record;
}

CpuBootRecord cpu_boot_open(const std::string& dir, uint64_t threads, uint32_t vendor) {
  Result<CpuBootRecord> r = cpu_boot_create(dir, threads, vendor);
  if (!r) output_error_exit(r.error());
  return std::move(*r);
}

}  // namespace zarn
