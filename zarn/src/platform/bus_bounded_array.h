#pragma once
// Array arguments any peer on the bus sizes. The library builds a method's whole argument
// before its handler runs, so a call carrying a million elements costs a million records
// first; these readers take the elements one at a time and refuse the call with
// LimitsExceeded once one more than the bound is read.
#include <cstddef>
#include <string>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

namespace zarn {

inline constexpr const char* kBusLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";

// Throws the LimitsExceeded sdbus::Error with the text, after handing the memory the large
// message took back to the system.
[[noreturn]] void bus_refuse_oversized(const std::string& text);

// Reads the next argument, an array of T, keeping at most `max` elements; past that the call
// is refused with `refusal`.
template <class T>
std::vector<T> bus_read_bounded_array(sdbus::Message& msg, size_t max, const std::string& refusal) {
  std::vector<T> out;
  if (!msg.enterContainer(sdbus::signature_of<T>::str()))
    throw sdbus::Error("org.freedesktop.DBus.Error.InvalidArgs", "an array argument is missing");
  for (;;) {
    T item;
    if (!(msg >> item)) break;
    if (out.size() == max) bus_refuse_oversized(refusal);
    out.push_back(std::move(item));
  }
  msg.clearFlags();
  msg.exitContainer();
  return out;
}

}  // namespace zarn
