#include "zarn/src/render/pipeline_aside.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "zarn/src/gpu/pipeline.h"

namespace zarn::render {

namespace {

// Linux gives each thread a nice value of its own.
constexpr int kAsideNice = 10;

}  // namespace

gpu::RenderPipeline create_pipeline_aside(const gpu::Device& device, const gpu::RenderPipelineDescriptor& desc) {
  // Refused only by a policy that keeps the thread as it is, which is not worth a report.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kAsideNice);
  return gpu::create_render_pipeline(device, desc);
}

}  // namespace zarn::render
