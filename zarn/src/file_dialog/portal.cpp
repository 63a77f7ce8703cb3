/*
 * Runs a file dialog on a worker thread and hands its outcome back to the host.
 * FileDialogJob::start puts the request in a Worker, whose run connects to the session bus,
 * subscribes to the portal's Response signal, makes the call and then loops until a response, a
 * disconnection or the requester's departure. The response goes through response_uris and
 * file_uri_to_path, and Worker::answer stores the result in the FileDialogJobState both sides
 * share, then calls wake. The host collects it with poll; destroying the job sets requester_gone,
 * which the worker checks between steps.
 */
#include "zarn/src/file_dialog/portal.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn-base/src/os_thread.h"
#include "zarn/src/platform/bus_executor.h"
#include "zarn/src/platform/portal_owner.h"
#include "zarn/src/shortcuts/wayland.h"

namespace zarn {

// Held by shared_ptr from both the job and the worker, so it lasts until the later of them is
// done. mu guards answer and taken; requester_gone is atomic because the worker also reads it
// without the lock. wake is set before the thread starts and isn't changed after.
struct FileDialogJobState {
  std::mutex mu;
  std::optional<FileDialogAnswer> answer;
  bool taken = false;
  std::atomic<bool> requester_gone{false};
  std::function<void()> wake;
};

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Dict = std::map<std::string, sdbus::Variant>;

constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kNoPortal = "no XDG desktop portal FileChooser is available";
// One deadline for connecting, finding the portal's owner and the opening call together; the time
// the user spends in the dialog isn't limited.
constexpr auto kOpenLimit = 30s;
constexpr auto kCloseLimit = 30s;
constexpr size_t kThreadStack = size_t{2} << 20;

std::atomic<uint64_t> dialog_counter{0};

std::string portal_failure(const sdbus::Error& e) {
  static constexpr std::string_view kMissing[] = {
      "org.freedesktop.DBus.Error.ServiceUnknown",      "org.freedesktop.DBus.Error.NameHasNoOwner",
      "org.freedesktop.DBus.Error.UnknownMethod",       "org.freedesktop.DBus.Error.UnknownObject",
      "org.freedesktop.DBus.Error.UnknownInterface",    "org.freedesktop.DBus.Error.Spawn.ExecFailed",
      "org.freedesktop.DBus.Error.Spawn.ForkFailed",    "org.freedesktop.DBus.Error.Spawn.ChildExited",
      "org.freedesktop.DBus.Error.Spawn.ChildSignaled", "org.freedesktop.DBus.Error.Spawn.Failed",
      "org.freedesktop.DBus.Error.Spawn.ServiceNotFound"};
  for (std::string_view n : kMissing)
    if (e.getName() == n) return kNoPortal;
  return bus_error_text(e);
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII letters only, whatever the locale. The size check comes first because std::equal
// reads as many characters from b as a has.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// Takes the list as strings or as variants holding strings. A missing key, another type or one
// non-string element gives an empty list, not a partial one; file_uri_to_path then reads code 0 as
// cancelled.
std::vector<std::string> response_uris(const Dict& results) {
  std::vector<std::string> uris;
  auto it = results.find("uris");
  if (it == results.end()) return uris;
  try {
    if (it->second.containsValueOfType<std::vector<std::string>>()) return it->second.get<std::vector<std::string>>();
    if (it->second.containsValueOfType<std::vector<sdbus::Variant>>())
      for (const sdbus::Variant& v : it->second.get<std::vector<sdbus::Variant>>()) {
        if (!v.containsValueOfType<std::string>()) return {};
        uris.push_back(v.get<std::string>());
      }
  } catch (...) {
    return {};
  }
  return uris;
}

using PortalPattern = sdbus::Struct<uint32_t, std::string>;
using PortalFilterEntry = sdbus::Struct<std::string, std::vector<PortalPattern>>;

Dict dialog_options(const FileDialogRequest& r, const std::string& token) {
  Dict o{{"handle_token", sdbus::Variant(token)}, {"modal", sdbus::Variant(true)}};
  if (r.mode != FileDialogMode::Folder) {
    std::vector<PortalFilterEntry> filters;
    for (const PortalFilter& f : file_filter_patterns(r.filters)) {
      std::vector<PortalPattern> globs;
      for (const std::string& p : f.patterns) globs.emplace_back(0u, p);
      filters.emplace_back(f.name, std::move(globs));
    }
    if (!filters.empty()) o.emplace("filters", sdbus::Variant(filters));
  }
  // The portal takes the folder as NUL-terminated bytes; one with a NUL inside can't be passed.
  if (r.directory && !r.directory->empty() && r.directory->find('\0') == std::string::npos) {
    std::vector<uint8_t> folder(r.directory->begin(), r.directory->end());
    folder.push_back(0);
    o.emplace("current_folder", sdbus::Variant(folder));
  }
  if (r.mode == FileDialogMode::Save && r.file_name && !r.file_name->empty())
    o.emplace("current_name", sdbus::Variant(*r.file_name));
  if (r.mode == FileDialogMode::Folder) o.emplace("directory", sdbus::Variant(true));
  return o;
}

struct Worker {
  std::shared_ptr<FileDialogJobState> s;
  FileDialogRequest request;
  std::string parent;

  // The first answer wins: later calls return without touching it, which lets the thread body send
  // a closing error unconditionally. Calling wake after the lock is released lets it call poll
  // without deadlocking on mu.
  void answer(FileDialogAnswer a) {
    std::function<void()> wake;
    {
      std::lock_guard lock(s->mu);
      if (s->answer || s->requester_gone) return;
      s->answer = std::move(a);
      wake = s->wake;
    }
    if (wake) wake();
  }

  void run() {
    const std::string token = "zarn_file_dialog_" + std::to_string(dialog_counter.fetch_add(1));
    const Clock::time_point deadline = Clock::now() + kOpenLimit;
    auto connected = bus_connect_session(deadline);
    if (s->requester_gone) return;
    if (!connected) return answer(file_dialog_answer::Error{kNoPortal});
    std::unique_ptr<sdbus::IConnection> bus = std::move(*connected);
    auto followed = PortalOwner::follow(*bus, deadline);
    if (!followed) return answer(file_dialog_answer::Error{kNoPortal});
    std::unique_ptr<PortalOwner> owner = std::move(*followed);
    std::optional<std::string> expected = portal_request_path(bus->getUniqueName(), token);
    if (!expected) return answer(file_dialog_answer::Error{kNoPortal});
    std::string path = *expected;
    std::optional<FileDialogAnswer> got;
    // Declared after bus, owner and got, so it is destroyed before them and the handler can't run
    // with dangling references.
    sdbus::Slot subscription;
    // Assigning the new slot drops the former match, so one path is listened to at a time. The
    // path is captured by copy because the handler outlives this call.
    auto subscribe = [&](const std::string& at) {
      subscription = bus->addMatch(
          "type='signal',interface='org.freedesktop.portal.Request',member='Response',path='" + at + "'",
          [&, at](sdbus::Message& m) {
            // Only the portal's current owner answers for the desktop.
            if (got || !owner->is_owner(m) || m.getPath() != at || m.getMemberName() != "Response") return;
            try {
              uint32_t code = 0;
              Dict results;
              m >> code >> results;
              got = file_uri_to_path(code, response_uris(results));
            } catch (const sdbus::Error& e) {
              got = file_dialog_answer::Error{bus_error_text(e)};
            } catch (const std::exception& e) {
              got = file_dialog_answer::Error{e.what()};
            }
          });
    };
    try {
      // Subscribing comes before the call: a response sent right after the dialog opens could
      // otherwise be lost.
      subscribe(path);
      // Nothing has been asked of the portal yet, so there is no dialog to close. Once the call is
      // made, the loop below has to do that.
      if (s->requester_gone) return;
      auto chooser = sdbus::createProxy(*bus, kPortalName, kPortalPath);
      auto call = chooser->createMethodCall(kChooser, request.mode == FileDialogMode::Save ? "SaveFile" : "OpenFile");
      call << parent << request.title << dialog_options(request, token);
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      // The remaining time is cast to unsigned below, where a negative value would turn into an
      // enormous timeout.
      if (left <= 0) return answer(file_dialog_answer::Error{"file dialog portal timed out"});
      auto reply = chooser->callMethod(call, uint64_t(left));
      sdbus::ObjectPath handle;
      reply >> handle;
      // An older portal may answer on another path: listen there instead.
      if (std::string(handle) != path) {
        path = handle;
        subscribe(path);
      }
    } catch (const sdbus::Error& e) {
      if (Clock::now() >= deadline) return answer(file_dialog_answer::Error{"file dialog portal timed out"});
      return answer(file_dialog_answer::Error{portal_failure(e)});
    }
    // The dialog is up: wait for the user, looking at the requester now and then.
    for (;;) {
      if (got) return answer(std::move(*got));
      if (s->requester_gone) {
        try {
          auto req = sdbus::createProxy(*bus, kPortalName, path);
          auto close = req->createMethodCall("org.freedesktop.portal.Request", "Close");
          (void)req->callMethod(close, uint64_t(std::chrono::microseconds(kCloseLimit).count()));
        } catch (...) {
        }
        return;
      }
      try {
        // Queued messages are handled before polling, because one already read from the socket no
        // longer makes it readable and the poll could sleep past it.
        while (bus->processPendingRequest())
          if (got) break;
      } catch (...) {
        return answer(file_dialog_answer::Error{"file dialog portal disconnected"});
      }
      if (got) continue;
      sdbus::IConnection::PollData data{};
      try {
        data = bus->getEventLoopPollData();
      } catch (...) {
        return answer(file_dialog_answer::Error{"file dialog portal disconnected"});
      }
      // At most 100 ms, so a dropped job is noticed soon even on a silent bus. The bus may ask for
      // less; a negative value from it sets no limit.
      int timeout = 100;
      if (const int t = data.getPollTimeout(); t >= 0) timeout = std::min(timeout, t);
      pollfd p{data.fd, data.events, 0};
      (void)::poll(&p, 1, timeout);
      // The response may have arrived just before the connection closed, so what is left is
      // drained before calling it a disconnection. If it was there, the top of the loop answers
      // with it.
      if (p.revents & (POLLHUP | POLLERR)) {
        try {
          while (bus->processPendingRequest()) {
          }
        } catch (...) {
        }
        if (!got) return answer(file_dialog_answer::Error{"file dialog portal disconnected"});
      }
    }
  }
};

std::atomic<uint32_t> parent_window{0};

}  // namespace

void portal_parent_window_focus(uint32_t window, bool focused) {
  if (window == 0) return;
  if (focused) {
    parent_window.store(window);
  } else {
    // Only the window that holds it clears it: another may have gained the focus already.
    uint32_t held = window;
    parent_window.compare_exchange_strong(held, 0);
  }
}

std::string portal_parent_window_text() {
  const uint32_t w = parent_window.load();
  if (w == 0) return "";
  char text[16];
  std::snprintf(text, sizeof text, "x11:%x", unsigned(w));
  return text;
}

std::vector<PortalFilter> file_filter_patterns(const std::vector<FileFilter>& filters) {
  std::vector<PortalFilter> out;
  for (const FileFilter& f : filters) {
    if (f.extensions.empty()) continue;
    PortalFilter p;
    for (std::string_view e : f.extensions) {
      while (e.starts_with('*')) e.remove_prefix(1);
      while (e.starts_with('.')) e.remove_prefix(1);
      // "png", ".png" and "*.png" all give "*.png". "*.*" is stripped to "*", hence the second
      // test; without it the glob would be "*.*", which misses names without a dot.
      p.patterns.push_back(e.empty() || e == "*" ? std::string("*") : "*." + std::string(e));
    }
    if (!f.name.empty()) {
      p.name = f.name;
    } else {
      for (const std::string& g : p.patterns) p.name += (p.name.empty() ? "" : ", ") + g;
    }
    out.push_back(std::move(p));
  }
  return out;
}

FileDialogAnswer file_uri_to_path(uint32_t code, const std::vector<std::string>& uris) {
  if (code == 1 || code == 2) return file_dialog_answer::Cancel{};
  if (code != 0) return file_dialog_answer::Error{"file dialog portal response " + std::to_string(code)};
  if (uris.empty()) return file_dialog_answer::Cancel{};
  const std::string& uri = uris[0];
  const std::string non_local = "file dialog returned a non-local URI: " + uri;
  if (uri.rfind("file://", 0) != 0) return file_dialog_answer::Error{non_local};
  const std::string_view rest = std::string_view(uri).substr(7);
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return file_dialog_answer::Error{non_local};
  const std::string_view authority = rest.substr(0, slash);
  if (!authority.empty() && !equal_ignoring_case(authority, "localhost")) return file_dialog_answer::Error{non_local};
  std::string_view encoded = rest.substr(slash);
  // Cutting before decoding keeps a "?" or "#" that belongs to the name, since it comes as %3F or
  // %23. With neither present both finds give npos and the whole text stays.
  encoded = encoded.substr(0, std::min(encoded.find('?'), encoded.find('#')));
  std::string path;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // "%20" becomes 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it, as in "100%",
    // is kept as it is.
    if (encoded[i] == '%' && i + 2 < encoded.size() && hex(encoded[i + 1]) >= 0 && hex(encoded[i + 2]) >= 0) {
      path += char(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2]));
      i += 2;
    } else {
      path += encoded[i];
    }
  }
  if (path.find('\0') != std::string::npos) return file_dialog_answer::Error{"file dialog returned a path with a NUL byte: " + uri};
  return file_dialog_answer::Path{std::move(path)};
}

std::unique_ptr<FileDialogJob> FileDialogJob::start(const FileDialogRequest& request, std::string parent_window,
                                                    std::function<void()> wake) {
  auto s = std::make_shared<FileDialogJobState>();
  s->wake = std::move(wake);
  auto job = std::make_unique<FileDialogJob>(s);
  // Captures copies, because the detached thread can outlive the caller's arguments and the job.
  auto thread = os_thread_start("zarn-file-dialog", kThreadStack, [s, request, parent_window] {
    Worker w{s, request, parent_window};
    try {
      w.run();
    } catch (...) {
    }
    // A worker that ends without a word says so.
    w.answer(file_dialog_answer::Error{"file dialog worker stopped"});
  });
  if (!thread) {
    // No worker exists to answer, so the error is stored here for the first poll to find; wake
    // isn't called.
    std::lock_guard lock(s->mu);
    s->answer = file_dialog_answer::Error{thread.error()};
    return job;
  }
  thread->detach();
  return job;
}

FileDialogJob::~FileDialogJob() { s_->requester_gone = true; }

std::optional<FileDialogAnswer> FileDialogJob::poll() {
  std::lock_guard lock(s_->mu);
  // The hand-over is marked by taken and answer stays filled: Worker::answer tests answer, so an
  // emptied one would let the closing error in as a second result.
  if (!s_->answer || s_->taken) return std::nullopt;
  s_->taken = true;
  return s_->answer;
}

}  // namespace zarn
