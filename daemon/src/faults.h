#pragma once
// Reply oddities that tests switch on per operation, so the application's readers and
// connections meet every shape of line they must survive.
//
// Line faults (change or precede the reply):
//   garbage-before        a line that is not JSON and an empty line first
//   unknown-kind-before   the reply with an unknown "kind" first
//   unknown-state-before  the reply with an unknown status state first (status replies)
//   unknown-access-before the reply with an unknown access mode first (status with a machine)
//   deep-before           the reply with a member nested 128 deep first
//   duplicate-before      the reply with "type" given twice first
//   bad-utf8              a line that is not UTF-8 first
//   crlf                  CR LF line ends
//   type-last             "type" written as the envelope's last member
//   odd-id                an id other than the request's
//   extra-members         an unknown member in every object
//   long-reply            a reply longer than 8 KiB
//   split-writes          the reply written a few bytes at a time
//   status-event          a status result sent as a status event
//   unknown-browser-state the browser's state given a name nobody knows
//   error:<code>          an error reply with that code instead of the answer
// Connection faults:
//   close-silent          close right after reading the request, no reply
//   never-reply           keep the connection open and never answer
//   delay:<ms>            wait before answering
//   pair-sequence         (pair.start) pairing result, status result, status event, paired event
#include <map>
#include <string>
#include <vector>

#include "daemon/src/json.h"

namespace standin {

struct Faults {
  // Operation name, or "*" for every operation.
  std::map<std::string, std::vector<std::string>> by_op;

  std::vector<std::string> for_op(const std::string& op) const;
  // Replaces the table from {"op": ["fault", ...], ...}; false when the shape is wrong.
  bool load(const Json& table);
};

bool has_fault(const std::vector<std::string>& faults, const std::string& name);
// The value after "name:" of the first such fault, or empty.
std::string fault_arg(const std::vector<std::string>& faults, const std::string& name);

// The lines (each with its line end) to write for one reply under the faults.
std::vector<std::string> render_reply(const Json& reply, const std::vector<std::string>& faults);

}  // namespace standin
