#include "app/src/update/start_updater.h"

namespace vantorell {

// There is no updater yet, so updates never run.
std::shared_ptr<UpdaterShared> start_updater(const Sender<DaemonMessage>&, const std::shared_ptr<const zarn::Waker>&,
                                             const std::filesystem::path&) {
  return nullptr;
}

}  // namespace vantorell
