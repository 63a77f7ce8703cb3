// The session bus connection where the environment names no bus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "zarn/src/platform/bus_executor.h"

namespace zarn::bus_connect_test {
namespace {

// Unsets a variable for one test.
class Unset {
 public:
  explicit Unset(const char* name) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    unsetenv(name);
  }
  ~Unset() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// With neither the bus's address nor the runtime directory there is no bus to find: the
// connection fails as the library itself refuses it, in its words.
TEST(BusConnect, NoPlaceToFindTheBusFailsAsTheLibraryDoes) {
  Unset address("DBUS_SESSION_BUS_ADDRESS");
  Unset runtime("XDG_RUNTIME_DIR");
  std::string refused;
  try {
    (void)sdbus::createSessionBusConnection();
  } catch (const sdbus::Error& e) {
    refused = bus_error_text(e);
  }
  ASSERT_FALSE(refused.empty()) << "the library connected to a bus";
  auto connected = bus_connect_session(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  ASSERT_FALSE(connected);
  EXPECT_EQ(connected.error(), refused);
}

}  // namespace
}  // namespace zarn::bus_connect_test
