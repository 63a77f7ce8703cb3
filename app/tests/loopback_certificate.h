#pragma once
// A certificate of this test run only, self-signed, for the loopback site's https: the client
// trusts it through its CA file, never through the system's store.
#include <string>

namespace vantorell_test {

struct LoopbackTls {
  std::string cert_pem;
  std::string key_pem;
};

// A P-256 key and a certificate for the address `ip` ("127.0.0.1"), valid from an hour ago
// for a day.
LoopbackTls make_loopback_certificate(const std::string& ip);

}  // namespace vantorell_test
