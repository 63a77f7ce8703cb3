/*
 * Builds a self-signed certificate and its key in memory and returns both as PEM text.
 * make_loopback_certificate fills one X509 step by step, add_extension and pem do the repeated
 * OpenSSL work, and check turns a failed step into an exception. Order matters: the public key
 * goes in before the extensions, and signing comes last because it covers what was set before.
 */
#include "app/tests/loopback_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vantorell_test {
namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;
using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate. The "hash" value is computed from the subject's
  // public key, so that key must already be set.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  // The certificate takes a copy, so ext is still ours to free; -1 appends.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::string pem(const std::function<int(BIO*)>& write) {
  Bio bio(BIO_new(BIO_s_mem()), BIO_free);
  check(bio && write(bio.get()) == 1, "PEM");
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  // data points into the BIO's own buffer, which goes when bio does, so the bytes are copied here.
  return std::string(data, static_cast<size_t>(n));
}

}  // namespace

LoopbackTls make_loopback_certificate(const std::string& ip) {
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  check(key != nullptr, "key");
  Cert cert(X509_new(), X509_free);
  check(cert != nullptr, "certificate");
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(cert.get(), 2);
  // A serial of its own, so that two certificates of one run never look like one.
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // With the top bit clear, the DER integer needs no extra zero byte to stay positive.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("loopback test site"), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(), name);
  add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
  add_extension(cert.get(), NID_subject_key_identifier, "hash");
  // Clients that connect by address compare it with this entry, not with the CN.
  add_extension(cert.get(), NID_subject_alt_name, "IP:" + ip);
  check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signing");
  return LoopbackTls{
      pem([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); }), pem([&](BIO* b) {
        return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      })};
}

}  // namespace vantorell_test
