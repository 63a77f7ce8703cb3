#pragma once
// The pictures queued to any image cache's workers and not yet done: a tool run waits for
// those its application asked for at start, so its first frame doesn't depend on how fast the
// machine decodes.
#include <chrono>
#include <cstdint>

namespace zarn {

// Called by the caches: a job was queued; a job ended and its wake callable has returned.
void image_job_queued();
void image_job_done();

uint64_t image_jobs_in_flight();

// Waits until no job is in flight or `limit` has passed; answers whether none is.
bool image_jobs_wait_idle(std::chrono::milliseconds limit);

}  // namespace zarn
