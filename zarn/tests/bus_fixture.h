#pragma once
// A private session bus for one test: its own dbus-daemon, made the session bus of this
// process, a status-notifier watcher written here that records who registers, and client
// connections that talk to the tray as a host would. The daemon is ended by its pid.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "zarn-base/src/child_process.h"

namespace zarn::testing {

using namespace std::chrono_literals;

// Values that arrive on other threads, waited for with a generous limit.
template <class T>
class Recorder {
 public:
  void push(T v) {
    {
      std::lock_guard lock(mu_);
      items_.push_back(std::move(v));
    }
    cv_.notify_all();
  }
  bool wait_count(size_t n, std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, limit, [&] { return items_.size() >= n; });
  }
  std::vector<T> items() {
    std::lock_guard lock(mu_);
    return items_;
  }
  size_t size() {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<T> items_;
};

class PrivateBus {
 public:
  PrivateBus() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zarn-bus-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    const std::filesystem::path conf = dir_ / "bus.conf";
    std::ofstream(conf) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path="
                        << (dir_ / "bus").string()
                        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n";
    auto program = find_program("dbus-daemon", process_search_path());
    if (!program) {
      ADD_FAILURE() << "dbus-daemon is not installed";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    auto started = spawn_detached(
        ChildCommand{*program, {"--config-file=" + conf.string(), "--nofork", "--print-address=1"}, std::nullopt}, fds[1],
        -1);
    ::close(fds[1]);
    if (!started) {
      ::close(fds[0]);
      ADD_FAILURE() << started.error();
      return;
    }
    pid_ = *started;
    // The daemon prints its address once it listens.
    std::string line;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1) line += c;
    ::close(fds[0]);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    address_ = line;
    EXPECT_FALSE(address_.empty()) << "the bus did not start";
    const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (old) saved_ = old;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateBus() {
    stop();
    if (saved_)
      setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  // Ends the daemon: every connection to it is lost.
  void stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    pid_ = -1;
  }

  std::unique_ptr<sdbus::IConnection> connect() const { return sdbus::createSessionBusConnectionWithAddress(address_); }

 private:
  std::filesystem::path dir_;
  std::string address_;
  pid_t pid_ = -1;
  std::optional<std::string> saved_;
};

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// The desktop's side: owns the watcher name and records each RegisterStatusNotifierItem with
// the connection that sent it. A silent watcher keeps every call unanswered.
class TestWatcher {
 public:
  struct Registration {
    std::string service;
    std::string sender;
  };

  explicit TestWatcher(const PrivateBus& bus, bool silent = false) : silent_(silent) {
    connection_ = bus.connect();
    object_ = sdbus::createObject(*connection_, "/StatusNotifierWatcher");
    object_->registerMethod("RegisterStatusNotifierItem")
        .onInterface(kWatcherName)
        .withInputParamNames("service")
        .implementedAs([this](sdbus::Result<>&& reply, std::string service) {
          registrations.push({service, object_->getCurrentlyProcessedMessage()->getSender()});
          if (silent_)
            held_.push_back(std::move(reply));
          else
            reply.returnResults();
        });
    object_->finishRegistration();
    connection_->requestName(kWatcherName);
    connection_->enterEventLoopAsync();
  }
  ~TestWatcher() {
    connection_->leaveEventLoop();
    held_.clear();
    object_.reset();
  }
  void release() { connection_->releaseName(kWatcherName); }
  // A round trip through this watcher's connection: calls the tray made before are in.
  void sync() {
    auto self = sdbus::createProxy(*connection_, connection_->getUniqueName(), "/");
    self->callMethod("Ping").onInterface("org.freedesktop.DBus.Peer");
  }

  Recorder<Registration> registrations;

 private:
  bool silent_;
  std::unique_ptr<sdbus::IConnection> connection_;
  std::unique_ptr<sdbus::IObject> object_;
  std::vector<sdbus::Result<>> held_;  // touched on the watcher's loop thread only
};

}  // namespace zarn::testing
