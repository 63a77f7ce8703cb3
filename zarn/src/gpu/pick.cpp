/*
 * Chooses a GPU adapter, opens a device on it and words the log lines about both. choose_adapter()
 * holds the policy and reaches the GPU only through the callbacks in PickBackend; pick() supplies
 * the real ones and builds the GpuContext from the index it gets back. A name override goes first,
 * then a power override, the compositor's GPU and the lowest power; a swap for transparency and a
 * fallback after a failed device may still change the adapter. pick_lock() makes picks, late
 * device creation and the shared instance take turns. The compositor's name counts only if it is
 * set before the pick reads it.
 */
#include "zarn/src/gpu/pick.h"

#include <algorithm>
#include <cstdlib>

#include "zarn-base/src/log.h"
#include "zarn-base/src/trace_marks.h"

namespace zarn::gpu {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// characters pass through as they are.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) { return lower(a) == lower(b); }

// Escapes quotes and backslashes so that the end of the name stays clear in a log line: A"B prints
// as "A\"B".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// An unset variable and an unknown word both give nullopt, and choose_adapter() then skips the
// power step without a log line. The word "none" is different: it is a preference that does get
// requested.
std::optional<PowerPreference> parse_power(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string s = lower(*v);
  if (s == "low") return PowerPreference::LowPower;
  if (s == "high") return PowerPreference::HighPerformance;
  if (s == "none") return PowerPreference::None;
  return std::nullopt;
}

// Copies the value at once, because the pointer from getenv may stop being valid when the
// environment changes.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

}  // namespace

// The two overrides print the name of their variable, so the log shows which setting forced the
// choice.
const char* pick_reason_name(PickReason r) {
  switch (r) {
    case PickReason::AdapterName: return kAdapterNameVar;
    case PickReason::PowerPreference: return kPowerPreferenceVar;
    case PickReason::CompositorGpu: return "the compositor's GPU";
    case PickReason::LowestPower: return "lowest power";
  }
  return "lowest power";
}

// Lower ranks are preferred when choose_adapter() sorts its transparent candidates. CPU adapters
// come last, and a value outside the enum ranks with Other.
int device_type_rank(DeviceType t) {
  switch (t) {
    case DeviceType::IntegratedGpu: return 0;
    case DeviceType::DiscreteGpu: return 1;
    case DeviceType::VirtualGpu: return 2;
    case DeviceType::Other: return 3;
    case DeviceType::Cpu: return 4;
  }
  return 3;
}

namespace {
// Both statics are built on first use, so code that runs during static initialisation can already
// set the name.
std::mutex& compositor_lock() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& compositor_name() {
  static std::optional<std::string> n;
  return n;
}
}  // namespace

// Reaches only the picks that start reading after it; a context made earlier stays on its adapter.
// Passing nullopt clears the name.
void set_compositor_gpu_name(std::optional<std::string> name) {
  std::lock_guard g(compositor_lock());
  compositor_name() = std::move(name);
}

// Takes copies, so one pick works on one snapshot even if the compositor's name changes while it
// runs.
PickEnv pick_env_from_process() {
  PickEnv e;
  e.adapter_name = env(kAdapterNameVar);
  e.power = env(kPowerPreferenceVar);
  std::optional<std::string> log_var = env(kGpuLogVar);
  // Any set value other than "0" turns the line on.
  e.gpu_log = log_var && *log_var != "0";
  std::lock_guard g(compositor_lock());
  e.compositor_gpu = compositor_name();
  return e;
}

// Shared by all picks of the process, which keeps the GPU line to one print however many windows
// pick an adapter.
PickState& process_pick_state() {
  static PickState s;
  return s;
}

std::string gpu_line(const AdapterInfo& info, PickReason reason, const std::optional<std::string>& compositor_gpu) {
  std::string line = "GPU " + quoted(info.name) + " (" + kInterfaceName + ", " + backend_name(info.backend) + ", " +
                     device_type_name(info.device_type);
  if (!info.driver.empty()) line += ", " + info.driver;
  line += "): ";
  line += pick_reason_name(reason);
  if (compositor_gpu) line += "; compositor on " + *compositor_gpu;
  return line;
}

// The index returned refers to the list from backend.enumerate(), and both request callbacks must
// use the same numbering. On success the last request_device() call was for the returned index, so
// a device kept by that callback belongs to it.
Result<PickChoice> choose_adapter(const PickEnv& e, bool has_surface, bool wants_transparency, PickBackend& backend,
                                  PickState& state) {
  const std::optional<std::string>& comp = e.compositor_gpu;
  // Asks for the GPU line even without the log variable, but only if n shows more than one adapter
  // to choose from. The name step counts every adapter in n; the compositor step counts again
  // without CPU ones.
  bool explain = false;
  size_t n = 0;
  std::optional<PickChoice> choice;
  std::vector<PickAdapter> adapters;
  bool enumerated = false;
  // Lists at most once, since enumerating can be slow and every index below must refer to the same
  // list.
  auto all = [&]() -> const std::vector<PickAdapter>& {
    if (!enumerated) {
      adapters = backend.enumerate();
      enumerated = true;
    }
    return adapters;
  };
  auto eligible = [&](const PickAdapter& a) { return !has_surface || a.can_present; };

  // Name override.
  if (e.adapter_name) {
    const std::vector<PickAdapter>& list = all();
    n = list.size();
    // Matches a part of the name in any case, and the first hit in list order wins: "gpu 2" finds
    // "Example GPU 2000".
    const std::string want = lower(*e.adapter_name);
    for (size_t i = 0; i < list.size(); ++i)
      if (eligible(list[i]) && lower(list[i].info.name).find(want) != std::string::npos) {
        choice = PickChoice{i, PickReason::AdapterName};
        break;
      }
    // Set without a match too, so that whoever asked for an adapter learns which one was taken
    // instead.
    explain = true;
    if (!choice)
      log(std::string("no GPU adapter matches ") + kAdapterNameVar + "=" + quoted(*e.adapter_name) +
          "; choosing as usual");
  }
  // Power override. With no such adapter the choice goes on as usual rather than leaving
  // the program without a GPU.
  if (!choice) {
    if (std::optional<PowerPreference> pref = parse_power(e.power)) {
      // The result is not tested with eligible(): the callback in pick() hands the surface to the
      // request itself.
      Result<size_t> r = backend.request_by_power(*pref);
      if (r) {
        choice = PickChoice{*r, PickReason::PowerPreference};
      } else {
        // Reading *e.power is valid here, as parse_power() gives a preference only for a set
        // variable.
        log(std::string("no GPU adapter for ") + kPowerPreferenceVar + "=" + quoted(*e.power) + " (" + r.error() +
            "); choosing as usual");
        explain = true;
      }
    }
  }
  // The compositor's GPU.
  if (!choice) {
    const std::vector<PickAdapter>& list = all();
    // One GPU beside a software adapter gives n = 1: there was no real choice, so a match with the
    // compositor's GPU prints no line.
    n = static_cast<size_t>(std::count_if(list.begin(), list.end(),
                                          [](const PickAdapter& a) { return a.info.device_type != DeviceType::Cpu; }));
    if (comp)
      for (size_t i = 0; i < list.size(); ++i)
        if (eligible(list[i]) && equal_ignoring_case(list[i].info.name, *comp)) {
          choice = PickChoice{i, PickReason::CompositorGpu};
          explain = true;
          break;
        }
  }
  // Lowest power.
  if (!choice) {
    // The last step, so its failure ends the pick, where the steps above just pass on to the next.
    Result<size_t> r = backend.request_by_power(PowerPreference::LowPower);
    if (!r) return error(r.error());
    choice = PickChoice{*r, PickReason::LowestPower};
  }

  const std::vector<PickAdapter>& list = all();
  // A power request returns an index that has not been compared with the list yet; the code below
  // indexes with it unchecked.
  if (choice->adapter >= list.size()) return error("the GPU interface chose an unknown adapter");
  {
    // Testing and setting the flag under one lock keeps two threads from both printing. A pick
    // with nothing to explain leaves the flag clear for a later one.
    std::lock_guard g(state.lock);
    if ((e.gpu_log || (explain && n > 1)) && !state.gpu_line_printed) {
      state.gpu_line_printed = true;
      log(gpu_line(list[choice->adapter].info, choice->reason, comp));
    }
  }
  // The trace callbacks are optional; calling an empty std::function would throw.
  if (backend.trace_mark) backend.trace_mark("gpu.adapter");
  if (backend.trace_record_text) backend.trace_record_text("adapter", list[choice->adapter].info.name);

  // A window that wants transparency gets an adapter that can give it, unless the user forced one.
  const bool free_choice = choice->reason == PickReason::CompositorGpu || choice->reason == PickReason::LowestPower;
  if (has_surface && wants_transparency && free_choice && !list[choice->adapter].transparent) {
    // A CPU adapter may replace only another CPU adapter: a GPU is not given up for software
    // rendering just to gain transparency.
    const bool chosen_cpu = list[choice->adapter].info.device_type == DeviceType::Cpu;
    std::vector<size_t> candidates;
    for (size_t i = 0; i < list.size(); ++i) {
      const PickAdapter& a = list[i];
      // With a known compositor GPU, only entries of that name qualify, so transparency alone does
      // not move the window to a different GPU.
      if (comp && !equal_ignoring_case(a.info.name, *comp)) continue;
      if (a.info.device_type == DeviceType::Cpu && !chosen_cpu) continue;
      if (!a.can_present || !a.transparent) continue;
      candidates.push_back(i);
    }
    // The sort is stable, so equal types keep their list order. With no compositor name, a
    // discrete adapter 0 and integrated adapters 1 and 2 have ranks 1, 0, 0, sort as 1, 2, 0, and
    // adapter 1 is taken.
    std::stable_sort(candidates.begin(), candidates.end(), [&](size_t a, size_t b) {
      const bool ca = comp && equal_ignoring_case(list[a].info.name, *comp);
      const bool cb = comp && equal_ignoring_case(list[b].info.name, *comp);
      if (ca != cb) return ca;
      return device_type_rank(list[a].info.device_type) < device_type_rank(list[b].info.device_type);
    });
    // Without a candidate the earlier choice stands and the window goes without transparency.
    if (!candidates.empty()) choice->adapter = candidates.front();
  }

  Status first = backend.request_device(choice->adapter);
  if (first) {
    if (backend.trace_mark) backend.trace_mark("gpu.device");
    return *choice;
  }
  const AdapterInfo& failed = list[choice->adapter].info;
  // Tries the rest in list order, whatever the reason for the first choice, so even a forced
  // adapter has a fallback.
  for (size_t i = 0; i < list.size(); ++i) {
    const PickAdapter& a = list[i];
    // Skips the failed adapter and also any other entry with its name and backend.
    if (a.info.name == failed.name && a.info.backend == failed.backend) continue;
    if (has_surface && !a.can_present) continue;
    if (has_surface && wants_transparency && !a.transparent) continue;
    if (backend.request_device(i)) {
      if (backend.trace_mark) backend.trace_mark("gpu.device");
      log(failed.name + " (" + backend_name(failed.backend) + ") made no device (" + first.error() + "); using " +
          a.info.name);
      return PickChoice{i, choice->reason};
    }
  }
  // Reports the first failure, which concerns the adapter actually chosen, and drops the errors of
  // the fallbacks.
  return error(first.error());
}

// Limits not assigned here keep their defaults even if the adapter offers more. One shortfall of
// the three is enough for the whole smaller set: an adapter with 4 color attachments also drops to
// 4 storage buffers per stage.
Limits device_limits_for(const Limits& adapter, bool immediates) {
  Limits l;  // the defaults
  if (adapter.max_inter_stage_shader_variables < 16 || adapter.max_color_attachments < 8 ||
      adapter.max_compute_workgroup_storage_size < 16384) {
    l.max_storage_buffers_per_shader_stage = 4;
    l.max_uniform_buffer_binding_size = 16384;
    l.max_inter_stage_shader_variables = 15;
    l.max_color_attachments = 4;
    l.max_compute_workgroup_storage_size = 16352;
    l.max_buffers_and_acceleration_structures_per_shader_stage = 24;
  }
  l.max_texture_dimension_1d = adapter.max_texture_dimension_1d;
  l.max_texture_dimension_2d = adapter.max_texture_dimension_2d;
  l.max_texture_dimension_3d = adapter.max_texture_dimension_3d;
  l.min_uniform_buffer_offset_alignment = adapter.min_uniform_buffer_offset_alignment;
  l.min_storage_buffer_offset_alignment = adapter.min_storage_buffer_offset_alignment;
  l.max_immediate_size = immediates ? adapter.max_immediate_size : 0;
  // Takes the adapter's value up to a cap: 1000 stays 1000, while 1000000 becomes 65536.
  l.max_non_sampler_bindings = std::min<uint32_t>(adapter.max_non_sampler_bindings, 65536);
  l.max_task_mesh_and_ray_tracing = 0;
  return l;
}

// Returns the line to log, or nullopt for silence. Were the maximum 3, the errors A, A, B, C, D, E
// would give A, nothing, B, C, the closing notice, then nothing. Muting also stops the list of
// shown texts from growing.
std::optional<std::string> uncaptured_error_line(UncapturedErrors& record, const GpuError& e) {
  // All out-of-memory errors share one text, so differing messages do not use up the places of
  // other errors.
  const std::string text = e.type == ErrorType::OutOfMemory ? std::string("Out of Memory") : e.message;
  std::lock_guard g(record.lock);
  if (record.muted) return std::nullopt;
  if (std::find(record.shown.begin(), record.shown.end(), text) != record.shown.end()) return std::nullopt;
  if (record.shown.size() < kMaxUncapturedShown) {
    record.shown.push_back(text);
    return "a GPU error went uncaptured: " + text;
  }
  record.muted = true;
  return std::to_string(kMaxUncapturedShown) +
         " distinct GPU errors went uncaptured; further uncaptured GPU errors are not shown";
}

std::string device_lost_line(DeviceLostReason reason, const std::string& message) {
  return std::string("the GPU device was lost (") + device_lost_reason_name(reason) + "): " + message;
}

namespace {
// Native features the layer can offer beyond the WebGPU ones: none yet.
constexpr uint64_t kOfferedNativeFeatures = 0;

// Held for a whole pick, callbacks included. It is not recursive, so a `trying` callback must not
// start another pick, make a context's device or ask for the shared instance.
std::mutex& pick_lock() {
  static std::mutex m;
  return m;
}

// Holds strong handles, so the shared instance outlives the contexts that use it.
struct InstanceRegistry {
  std::mutex lock;
  std::vector<std::pair<uint32_t, Instance>> entries;
};
InstanceRegistry& registry() {
  static InstanceRegistry r;
  return r;
}
}  // namespace

// Creates the instance on the first call and hands out the same one afterwards. A failure is not
// stored, so the next call tries again.
Result<Instance> shared_gpu_instance() {
  std::lock_guard g(pick_lock());
  InstanceRegistry& reg = registry();
  std::lock_guard g2(reg.lock);
  for (auto& [mask, inst] : reg.entries)
    if (mask == kAllBackends) return inst;
  Result<Instance> inst = create_instance(kAllBackends);
  if (!inst) return inst;
  reg.entries.emplace_back(kAllBackends, *inst);
  return inst;
}

// Returns the first of the three modes the surface offers, in that order of preference; nullopt
// means that it can't be transparent on this adapter.
std::optional<CompositeAlpha> surface_alpha_mode(const Surface& surface, const Adapter& adapter) {
  SurfaceCapabilities caps = surface_capabilities(surface, adapter);
  for (CompositeAlpha want : {CompositeAlpha::PreMultiplied, CompositeAlpha::PostMultiplied, CompositeAlpha::Inherit})
    if (std::find(caps.alpha_modes.begin(), caps.alpha_modes.end(), want) != caps.alpha_modes.end()) return want;
  return std::nullopt;
}

namespace {

DeviceDescriptor device_descriptor(const Adapter& a, uint64_t native_features, uint32_t features) {
  DeviceDescriptor d;
  d.label = "zarn";
  // With kOfferedNativeFeatures at 0 this is 0 whatever the caller asks for.
  d.native_features = native_features & kOfferedNativeFeatures;
  // The mask drops features the adapter lacks instead of letting the request ask for them, so a
  // caller that depends on one must look at the device's features afterwards.
  d.features = (features | kFeatureTimestampQuery | kFeatureDualSourceBlending) & adapter_features(a);
  d.limits = device_limits_for(adapter_limits(a), false);
  return d;
}

void hear_device_lost(const GpuContext& ctx) {
  // The callback captures just the flag. Capturing ctx would make the device hold a handle to
  // itself through its own callback, and it would never be freed.
  std::shared_ptr<std::atomic<bool>> lost = ctx.device_lost;
  set_device_lost_callback(ctx.device, [lost](DeviceLostReason reason, const std::string& message) {
    log(device_lost_line(reason, message));
    lost->store(true);
  });
}

Result<GpuContext> pick(const Instance& instance, const Surface& surface, uint64_t native_features,
                        uint32_t features, bool wants_transparency,
                        const std::function<void(const AdapterInfo&)>& trying, bool cpu_without_device) {
  std::lock_guard g(pick_lock());
  // The indexes passed to and from choose_adapter() refer to this vector. The callbacks hold it by
  // reference, so it must not change until the pick is over.
  std::vector<Adapter> adapters = enumerate_adapters(instance);
  Device device;
  PickBackend backend;
  // Every adapter gets an entry, in the same order, even if it can't present; leaving one out
  // would shift the indexes.
  backend.enumerate = [&] {
    std::vector<PickAdapter> out;
    for (const Adapter& a : adapters) {
      PickAdapter p;
      p.info = adapter_info(a);
      p.can_present = adapter_can_present(a, surface);
      p.transparent = surface && p.can_present && surface_alpha_mode(surface, a).has_value();
      out.push_back(std::move(p));
    }
    return out;
  };
  backend.request_by_power = [&](PowerPreference pref) -> Result<size_t> {
    Result<Adapter> a = request_adapter(instance, pref, surface);
    if (!a) return error(a.error());
    // The request returns a handle of its own, so the index is found by comparing physical
    // devices. An adapter that is not in the list counts as not found.
    for (size_t i = 0; i < adapters.size(); ++i)
      if (same_physical_adapter(adapters[i], *a)) return i;
    return error("no GPU adapter found");
  };
  backend.request_device = [&](size_t i) -> Status {
    const Adapter& a = adapters[i];
    // Runs before each attempt, so during fallbacks it can be called for several adapters in one
    // pick.
    if (trying) trying(adapter_info(a));
    // Reports success without a device, which ends the search on this adapter; ctx.device then
    // stays null until gpu_context_make_device().
    if (cpu_without_device && adapter_info(a).device_type == DeviceType::Cpu) {
      device = nullptr;
      return {};
    }
    Result<Device> r = request_device(a, device_descriptor(a, native_features, features));
    if (!r) return error(r.error());
    device = *r;
    return {};
  };
  backend.trace_mark = [](const std::string& name) { trace_mark(name); };
  backend.trace_record_text = [](const std::string& key, const std::string& text) {
    // The first adapter recorded stays in the trace; later picks do not replace it.
    if (!trace_text_recorded(key)) trace_record_text(key, text);
  };
  Result<PickChoice> choice =
      choose_adapter(pick_env_from_process(), surface != nullptr, wants_transparency, backend, process_pick_state());
  if (!choice) return error(choice.error());

  GpuContext ctx;
  ctx.instance = instance;
  ctx.adapter = adapters[choice->adapter];
  ctx.device = device;
  // Without a device there is nothing to attach callbacks to; gpu_context_make_device() adds the
  // device-lost one later.
  if (!ctx.device) return ctx;
  hear_device_lost(ctx);
  if (surface) {
    // Owned by the handler, so each device counts and mutes its errors separately.
    auto record = std::make_shared<UncapturedErrors>();
    set_uncaptured_error_handler(ctx.device, [record](const GpuError& e) {
      if (std::optional<std::string> line = uncaptured_error_line(*record, e)) log(*line);
    });
  }
  return ctx;
}

}  // namespace

Result<GpuContext> pick_gpu_adapter(const Instance& instance, const Surface& surface, uint64_t native_features,
                                    uint32_t features, bool wants_transparency,
                                    const std::function<void(const AdapterInfo&)>& trying) {
  return pick(instance, surface, native_features, features, wants_transparency, trying, false);
}

// If a CPU adapter is chosen, the context comes back without a device, so test ctx.device and call
// gpu_context_make_device() before using it.
Result<GpuContext> pick_gpu_adapter_cpu_later(const Instance& instance, uint64_t native_features, uint32_t features,
                                              const std::function<void(const AdapterInfo&)>& trying) {
  return pick(instance, nullptr, native_features, features, false, trying, true);
}

// Does nothing when the device exists, so repeated calls are fine, but that test runs before the
// lock: two threads must not pass the same context at once. It keeps to the adapter already
// picked, with no fallback, and leaves ctx unchanged on failure.
Status gpu_context_make_device(GpuContext& ctx, uint64_t native_features, uint32_t features) {
  if (ctx.device) return {};
  std::lock_guard g(pick_lock());
  Result<Device> r = request_device(ctx.adapter, device_descriptor(ctx.adapter, native_features, features));
  if (!r) return error(r.error());
  ctx.device = *r;
  hear_device_lost(ctx);
  return {};
}

// Tells whether a context picked earlier can also serve this surface. The native features argument
// is ignored.
bool surface_supported(const GpuContext& ctx, const Surface& surface, uint64_t, uint32_t features,
                       bool wants_transparency) {
  if (!ctx.adapter || !ctx.device || !adapter_can_present(ctx.adapter, surface)) return false;
  // Features the adapter lacks are not held against the device, as a new one on it could not have
  // them either. Asked for bits 011 with an adapter that has 001, only 001 must be present on the
  // device.
  const uint32_t offered = features & adapter_features(ctx.adapter);
  if ((device_features(ctx.device) & offered) != offered) return false;
  if (wants_transparency && !surface_alpha_mode(surface, ctx.adapter)) return false;
  return true;
}

// Logs the first reason only; later calls in the same process stay silent, whatever their reason.
void report_gpu_unavailable(const std::string& why) {
  static std::once_flag once;
  std::call_once(once, [&] { log("no GPU (" + why + "); the GPU paths are off"); });
}

}  // namespace zarn::gpu
