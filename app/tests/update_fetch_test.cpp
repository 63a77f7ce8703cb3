// Fetching and verifying updates against the tests' own site on loopback: conditional
// manifest requests, the signature, the size limits, redirects and downloads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "app/src/update/fetch/download.h"
#include "app/src/update/fetch/manifest_fetch.h"
#include "app/src/update/release_key.h"
#include "app/tests/update_test_support.h"

namespace vantorell::update_fetch_test {
namespace {

using vantorell_test::HttpRoute;
using vantorell_test::LoopbackHttp;
using vantorell_test::make_loopback_certificate;
using vantorell_test::TempDir;
using vantorell_test::TestKey;
using vantorell_test::TestSite;
namespace fs = std::filesystem;

// `http` stands first because the client and the URL are built from its origin, which carries the
// port of this run.
struct FetchFixture : ::testing::Test {
  LoopbackHttp http;
  TestKey key;
  UpdateClient client = make_update_client(http.origin());
  std::string url = http.origin() + "/connect/download/latest.json";

  // Serves the manifest and its signature as a pair. Without `sig` the body is signed properly;
  // passing one makes the two files disagree. Only the manifest carries the ETag.
  void serve(const std::string& body, const std::optional<std::string>& etag,
             std::optional<std::string> sig = {}) {
    http.route("/connect/download/latest.json", HttpRoute{200, body, etag, {}, {}});
    http.route("/connect/download/latest.json.sig",
               HttpRoute{200, sig.value_or(key.sign(body)), {}, {}, {}});
  }
  // The `If-None-Match` of the manifest requests, oldest first, with `nullopt` for an
  // unconditional one. `requests()` keeps its history when `take_paths()` empties the list of
  // paths, so this reaches back to the start of the test.
  std::vector<std::optional<std::string>> conditions() {
    std::vector<std::optional<std::string>> out;
    for (auto& r : http.requests())
      if (r.path == "/connect/download/latest.json") out.push_back(r.if_none_match);
    http.take_paths();
    return out;
  }
};

TEST_F(FetchFixture, AnUnchangedManifestCostsOneConditionalRequest) {
  ManifestCache cache;
  // The quotes are part of an ETag, so it is stored and sent back with them.
  serve(R"({"v":1})", "\"e1\"");
  auto first = fetch_signed_manifest(client, cache, key.key(), url);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, R"({"v":1})");
  EXPECT_EQ(cache.etag, "\"e1\"");
  EXPECT_EQ(http.take_paths(), (std::vector<std::string>{"/connect/download/latest.json",
                                                         "/connect/download/latest.json.sig"}));

  // The cached ETag still matches, so the site answers 304 without a body. The text returned then
  // comes from `cache`, whose stored signature makes a second request unnecessary.
  auto again = fetch_signed_manifest(client, cache, key.key(), url);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, R"({"v":1})") << "the cached pair, verified again";
  EXPECT_EQ(http.take_paths(), std::vector<std::string>{"/connect/download/latest.json"})
      << "no signature request";

  // An answer without an ETag leaves none, so the next request is unconditional.
  serve(R"({"v":2})", std::nullopt);
  // The first of these calls still sends `"e1"`, gets the new body and drops the stored ETag; the
  // second therefore asks without a condition and fetches both files again.
  ASSERT_TRUE(fetch_signed_manifest(client, cache, key.key(), url));
  ASSERT_TRUE(fetch_signed_manifest(client, cache, key.key(), url));
  auto seen = http.requests();
  // Two requests for the first fetch, one for the 304, then two for each of the last two fetches:
  // the manifests are at 0, 2, 3 and 5, the signatures at 1, 4 and 6.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_FALSE(seen[0].if_none_match) << "the first request is unconditional";
  EXPECT_EQ(seen[2].if_none_match, "\"e1\"");
  EXPECT_EQ(seen[3].if_none_match, "\"e1\"")
      << "the site's answer changed: 200, so the signature is fetched";
  EXPECT_FALSE(seen[5].if_none_match);
  // Holds for the signature requests as well as for the manifests.
  for (auto& r : seen) EXPECT_EQ(r.user_agent, "vantorell-connect/0.2.0");
}

TEST_F(FetchFixture, OnlyAVerifiedPairIsCached) {
  ManifestCache cache;
  // The site's two files disagree for a moment: nothing of that answer is kept.
  serve(R"({"v":1})", "\"e1\"", key.sign("something else"));
  auto bad = fetch_signed_manifest(client, cache, key.key(), url);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "the update manifest's signature doesn't verify");
  // Body and ETag must both stay empty. An ETag kept without a verified body would bring a 304
  // next time, with nothing to answer from.
  EXPECT_TRUE(cache.body.empty());
  EXPECT_FALSE(cache.etag);

  serve(R"({"v":1})", "\"e1\"");
  ASSERT_TRUE(fetch_signed_manifest(client, cache, key.key(), url));
  // The new manifest with the signature of the old one, as a client may see it while the site is
  // being updated.
  serve(R"({"v":2})", "\"e2\"", key.sign(R"({"v":1})"));
  EXPECT_FALSE(fetch_signed_manifest(client, cache, key.key(), url));
  EXPECT_EQ(cache.body, R"({"v":1})") << "the last verified pair stays";
  // Had `"e2"` been stored from the failed answer, the next request would get a 304 and the
  // corrected signature would not be fetched.
  EXPECT_EQ(cache.etag, "\"e1\"");
  serve(R"({"v":2})", "\"e2\"");
  auto fixed = fetch_signed_manifest(client, cache, key.key(), url);
  ASSERT_TRUE(fixed) << fixed.error();
  EXPECT_EQ(*fixed, R"({"v":2})") << "asked with the old ETag, the site sends the new pair in full";
  // Four fetches: two before anything was cached, then two with `"e1"`, since the failed one in
  // between left the cache as it was.
  EXPECT_EQ(conditions(), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt,
                                                                   "\"e1\"", "\"e1\""}));
}

TEST_F(FetchFixture, AnswersThatFail) {
  // `fetch_manifest_pair` only fetches, it doesn't verify: a body of spaces with the signature `s`
  // succeeds. The limits are inclusive, so 262144 bytes pass and 262145 don't. The cut body
  // announces 100 bytes and sends 4, which curl reports as a failed transfer.
  struct Case {
    const char* what;
    HttpRoute manifest;
    HttpRoute signature;
    std::optional<std::string> etag;  // the request's
    std::string want;                 // "" for success
  } cases[] = {
      {"manifest at the limit",
       {200, std::string(262144, ' '), {}, {}, {}},
       {200, "s", {}, {}, {}},
       {},
       ""},
      {"manifest over it",
       {200, std::string(262145, ' '), {}, {}, {}},
       {200, "s", {}, {}, {}},
       {},
       kTooLargeText},
      {"signature over its limit",
       {200, "{}", {}, {}, {}},
       {200, std::string(1025, 'A'), {}, {}, {}},
       {},
       kTooLargeText},
      {"missing manifest",
       {404, "gone", {}, {}, {}},
       {200, "s", {}, {}, {}},
       {},
       "127.0.0.1 answered HTTP 404"},
      {"missing signature",
       {200, "{}", {}, {}, {}},
       {404, "", {}, {}, {}},
       {},
       "127.0.0.1 answered HTTP 404"},
      {"304 unasked",
       {304, "", {}, {}, {}},
       {200, "s", {}, {}, {}},
       {},
       "127.0.0.1 answered HTTP 304"},
      {"a body cut short",
       {200, "{\"v\"", {}, {}, size_t{100}},
       {200, "s", {}, {}, {}},
       {},
       "couldn't reach 127.0.0.1 ("},
  };
  for (const Case& c : cases) {
    http.route("/m", c.manifest);
    http.route("/m.sig", c.signature);
    // A new cache for each case, so no ETag is sent and a 304 has nothing to refer to; it is then
    // an error like any other status.
    ManifestCache cache;
    auto got = fetch_manifest_pair(client, cache, http.origin() + "/m", http.origin() + "/m.sig");
    if (c.want.empty()) {
      EXPECT_TRUE(got) << c.what << ": " << got.error();
    } else {
      ASSERT_FALSE(got) << c.what;
      // Compares only the beginning, because the reason in the brackets is curl's and its wording
      // isn't fixed here.
      EXPECT_EQ(got.error().substr(0, c.want.size()), c.want) << c.what << ": " << got.error();
    }
  }
  // Nothing listens: the text names the host and curl's reason.
  LoopbackHttp* gone = new LoopbackHttp();
  UpdateClient closed = make_update_client(gone->origin());
  std::string at = gone->origin() + "/m";
  delete gone;
  auto refused = http_get_conditional(closed, at, 10, std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("couldn't reach 127.0.0.1 (", 0), 0u) << refused.error();
}

TEST_F(FetchFixture, RedirectsStayOnTheOriginsScheme) {
  // A relative target resolves against the origin, so it keeps the scheme and the host.
  http.route("/a", HttpRoute{302, "", std::nullopt, {"Location: /b"}, {}});
  http.route("/b", HttpRoute{200, "final", "\"b\"", {}, {}});
  auto followed = http_get_conditional(client, http.origin() + "/a", 100, std::nullopt);
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(followed->body, "final");
  EXPECT_EQ(followed->etag, "\"b\"") << "the ETag of the answer that carried the body";

  for (const char* target :
       {"file:///etc/passwd", "ftp://127.0.0.1/x", "https://127.0.0.1/x", "gopher://127.0.0.1/"}) {
    // Even https is refused here: a client made for a plain http loopback origin has `http` as its
    // only protocol, for redirects as for first requests.
    http.route("/away", HttpRoute{302, "", std::nullopt, {std::string("Location: ") + target}, {}});
    auto refused = http_get_conditional(client, http.origin() + "/away", 100, std::nullopt);
    ASSERT_FALSE(refused) << target;
    EXPECT_EQ(refused.error().rfind("couldn't reach 127.0.0.1 (", 0), 0u) << refused.error();
  }
}

TEST(UpdateClientOrigins, PlainHttpOnlyForALoopbackOrigin) {
  // 127.0.0.2 is a loopback address too, but no origin the client takes plain http for: the
  // request never leaves, so the server sees nothing.
  LoopbackHttp other("127.0.0.2");
  std::string origin = other.origin();
  UpdateClient client = make_update_client(origin);
  // The scheme in the origin doesn't decide. For a host off the short loopback list the client
  // allows https alone, so curl rejects the http URL before it connects.
  EXPECT_EQ(client.protocols, "https");
  auto got = http_get_conditional(client, origin + "/x", 10, std::nullopt);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().rfind("couldn't reach 127.0.0.2 (", 0), 0u) << got.error();
  EXPECT_TRUE(other.requests().empty());

  struct Case {
    const char* origin;
    const char* host;
    const char* protocols;
  } cases[] = {
      {"https://vantorell.com", "vantorell.com", "https"},
      {"http://127.0.0.1:8080", "127.0.0.1", "http"},
      {"http://[::1]:8080", "[::1]", "http"},
      {"http://localhost", "localhost", "http"},
      {"http://vantorell.com", "vantorell.com", "https"},
      {"http://127.0.0.1.example.com", "127.0.0.1.example.com", "https"},
  };
  for (const Case& c : cases) {
    UpdateClient cl = make_update_client(c.origin);
    EXPECT_EQ(cl.host, c.host) << c.origin;
    EXPECT_EQ(cl.protocols, c.protocols) << c.origin;
  }
}

TEST(ManifestSignature, StrictBase64WithOneLineEnd) {
  TestKey key;
  const std::string manifest = R"({"version":"0.3.0","files":[]})";
  std::string sig = key.sign(manifest);
  // `sign` ends its text with one line feed. Cutting it off gives the plain base64 to which the
  // cases add their own line ends.
  std::string bare = sig.substr(0, sig.size() - 1);
  TestKey other;
  // At most one line end may follow the base64: LF, CR LF or CR. A signature of 64 bytes takes 88
  // characters, the last two being `=`, so cutting two characters leaves every data bit in place
  // and tests the padding alone.
  struct Case {
    std::string what;
    std::string manifest;
    std::string signature;
    bool verifies;
  } cases[] = {
      {"line feed", manifest, bare + "\n", true},
      {"CR LF", manifest, bare + "\r\n", true},
      {"CR", manifest, bare + "\r", true},
      {"no line end", manifest, bare, true},
      {"two line feeds", manifest, bare + "\n\n", false},
      {"leading space", manifest, " " + bare, false},
      {"trailing space", manifest, bare + " \n", false},
      {"another key's", manifest, other.sign(manifest), false},
      {"a changed manifest", manifest + " ", sig, false},
      {"63 bytes", manifest,
       TestKey::base64(reinterpret_cast<const unsigned char*>(std::string(63, 'x').data()), 63),
       false},
      {"padding missing", manifest, bare.substr(0, bare.size() - 2), false},
      {"empty", manifest, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(verify_manifest_signature(key.key(), c.manifest, c.signature), c.verifies) << c.what;
}

TEST(ManifestKeyText, OnlyAUsablePublicKeyDecodes) {
  TestKey key;
  const unsigned char zeros[32] = {};
  // The encoding of the point with y = 1 and x = 0, low byte first. It has the right length and
  // decodes as base64, so only a check of the point itself can reject it.
  unsigned char identity[32] = {1};
  // 32 bytes take 44 base64 characters, the last of them `=`; whatever follows in the key's text
  // is left out.
  std::string key_b64 = key.key_text().substr(0, 44);
  // White space around the key is allowed, several line feeds included, which is looser than the
  // rule for signatures. The 33 bytes also make 44 characters, without padding, so counting
  // characters would not reveal the extra byte.
  struct Case {
    std::string what;
    std::string text;
    bool decodes;
  } cases[] = {
      {"the release key", std::string(kReleaseKey), true},
      {"a key made now", key.key_text(), true},
      {"with white space around", "  \t" + key_b64 + " \n\n", true},
      {"empty", "", false},
      {"one character short", key_b64.substr(1), false},
      {"without padding", key_b64.substr(0, 43), false},
      {"33 bytes",
       TestKey::base64(reinterpret_cast<const unsigned char*>(std::string(33, 'k').data()), 33),
       false},
      {"a space inside", key_b64.substr(0, 20) + " " + key_b64.substr(20), false},
      // All zeros is what a text that doesn't decode used to turn into; like the identity
      // point, it is of small order and would verify forged signatures.
      {"all zeros", TestKey::base64(zeros, 32), false},
      {"the identity point", TestKey::base64(identity, 32), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode_manifest_key(c.text).has_value(), c.decodes) << c.what;
}

// The site over https with a certificate of this run, which the client trusts through its CA
// file: the system's store, another certificate or another address than the one it names let
// no request through.
TEST(UpdateClientHttps, TheSiteIsTrustedOnlyThroughItsCertificate) {
  TestSite site{make_loopback_certificate("127.0.0.1")};
  TestSite misnamed{make_loopback_certificate("127.0.0.2")};  // yet served on 127.0.0.1
  TestSite stranger{make_loopback_certificate("127.0.0.1")};
  // Makes sure that the site really speaks TLS on this address; otherwise the refusals below could
  // have another cause.
  ASSERT_EQ(site.origin().rfind("https://127.0.0.1:", 0), 0u);
  site.http.route("/x", HttpRoute{200, "over tls", "\"t\"", {}, {}});
  misnamed.http.route("/x", HttpRoute{200, "over tls", {}, {}, {}});

  auto got = http_get_conditional(make_update_client(site.origin(), site.ca_file()),
                                  site.origin() + "/x", 100, std::nullopt);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->body, "over tls");
  EXPECT_EQ(got->etag, "\"t\"");
  // Empties the list of paths, so the check after each refusal sees only that case's requests.
  site.http.take_paths();

  // In the third case the client trusts the very certificate it is shown, so only the address
  // named in it can cause the refusal. A missing `ca_file` leaves the client with the system's
  // store.
  struct Case {
    const char* what;
    TestSite& site;
    std::optional<fs::path> ca_file;
  } refused[] = {
      {"the system's store", site, std::nullopt},
      {"another certificate", site, stranger.ca_file()},
      {"a certificate for another address", misnamed, misnamed.ca_file()},
  };
  for (const Case& c : refused) {
    auto answer = http_get_conditional(make_update_client(c.site.origin(), c.ca_file),
                                       c.site.origin() + "/x", 100, std::nullopt);
    ASSERT_FALSE(answer) << c.what;
    EXPECT_EQ(answer.error().rfind("couldn't reach 127.0.0.1 (", 0), 0u)
        << c.what << ": " << answer.error();
    // The handshake fails before any HTTP is sent, so neither the path nor the headers reach a
    // server that wasn't trusted.
    EXPECT_TRUE(c.site.http.take_paths().empty()) << c.what << ": no request got through";
  }
}

TEST(UpdateClientHttps, ManifestsAndDownloadsOverHttpsNeverFallBackToHttp) {
  TestSite site{make_loopback_certificate("127.0.0.1")};
  // The witness of this test: it would log any request that left TLS.
  LoopbackHttp plain;
  UpdateClient client = make_update_client(site.origin(), site.ca_file());
  TempDir tmp;

  const std::string manifest = R"({"version":"0.3.0","files":[]})";
  site.publish("/connect/download", manifest);
  ManifestCache cache;
  auto body = fetch_signed_manifest(client, cache, site.key.key(),
                                    site.origin() + "/connect/download/latest.json");
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, manifest);

  const std::string bytes(300000, 'q');
  // The same client with the same CA file serves the manifest and the file, so both ways of
  // fetching are tested against one certificate.
  site.http.route("/f/x.AppImage", HttpRoute{200, bytes, {}, {}, {}});
  ReleaseFile f;
  f.name = "x.AppImage";
  f.size = bytes.size();
  f.sha256 = vantorell_test::sha256_hex(bytes);
  f.url = site.origin() + "/f/x.AppImage";
  auto got = download_update_file(client, f, tmp / "updates");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(vantorell_test::read_file(*got), bytes);

  // Redirects within the site are followed; one to plain http, even on this computer, is not.
  site.http.route("/moved", HttpRoute{302, "", std::nullopt, {"Location: /x"}, {}});
  site.http.route("/x", HttpRoute{200, "here", {}, {}, {}});
  auto moved = http_get_conditional(client, site.origin() + "/moved", 100, std::nullopt);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->body, "here");
  // The plain server would answer this path with 200, so a failure below means the redirect was
  // refused, not that its target was missing.
  plain.route("/x", HttpRoute{200, "in the clear", {}, {}, {}});
  site.http.route("/away",
                  HttpRoute{302, "", std::nullopt, {"Location: " + plain.origin() + "/x"}, {}});
  auto away = http_get_conditional(client, site.origin() + "/away", 100, std::nullopt);
  ASSERT_FALSE(away);
  EXPECT_EQ(away.error().rfind("couldn't reach 127.0.0.1 (", 0), 0u) << away.error();
  site.http.route("/f/y",
                  HttpRoute{302, "", std::nullopt, {"Location: " + plain.origin() + "/x"}, {}});
  f.url = site.origin() + "/f/y";
  // The digest is still that of the file downloaded above, and the cache path is made of digest
  // and name. Under the old name the stored file could be found and the redirect would not be
  // tried at all.
  f.name = "y";
  EXPECT_FALSE(download_update_file(client, f, tmp / "updates"));
  EXPECT_TRUE(plain.requests().empty()) << "plain http was never spoken";
}

// `dir` isn't created here: the download has to make it, together with the folder of the digest,
// as the tests that look into `dir / f.sha256` rely on.
struct DownloadFixture : ::testing::Test {
  TempDir tmp;
  LoopbackHttp http;
  UpdateClient client = make_update_client(http.origin());
  fs::path dir = tmp / "updates";

  // The size and digest returned are those of `bytes`, while the server sends `served` when it is
  // given. Passing both yields a download that doesn't match its announcement.
  ReleaseFile serve(const std::string& name, const std::string& bytes,
                    std::optional<std::string> served = {}) {
    http.route("/f/" + name, HttpRoute{200, served.value_or(bytes), {}, {}, {}});
    ReleaseFile f;
    f.name = name;
    f.size = bytes.size();
    f.sha256 = vantorell_test::sha256_hex(bytes);
    f.url = http.origin() + "/f/" + name;
    return f;
  }
};

TEST_F(DownloadFixture, AVerifiedDownloadIsKeptAndFoundAgain) {
  fs::create_directories(dir / "old-digest");
  vantorell_test::write_file(dir / "old-digest/x.AppImage", "old");
  fs::create_directories(tmp / "precious");
  vantorell_test::write_file(tmp / "precious/keep", "mine");
  // A cleanup that followed this link would delete files outside the updates folder.
  fs::create_directory_symlink(tmp / "precious", dir / "linked");

  ReleaseFile f = serve("x.AppImage", std::string(100000, 'a'));
  auto got = download_update_file(client, f, dir);
  ASSERT_TRUE(got) << got.error();
  // The digest names the folder, so another build under the same file name gets a place of its
  // own.
  EXPECT_EQ(*got, dir / f.sha256 / "x.AppImage");
  EXPECT_EQ(vantorell_test::read_file(*got), std::string(100000, 'a'));
  EXPECT_FALSE(fs::exists(dir / "old-digest")) << "another release's folder goes";
  // `symlink_status` looks at the link itself; a plain `exists` would follow it and ask about the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "linked")))
      << "a link to a folder goes as a link";
  EXPECT_EQ(vantorell_test::read_file(tmp / "precious/keep"), "mine")
      << "its target is never entered";
  EXPECT_EQ(http.take_paths().size(), 1u);

  // With the route gone a new request would get no file, so the second call can succeed only from
  // the file on disk.
  http.remove("/f/x.AppImage");
  auto again = download_update_file(client, f, dir);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(http.take_paths().empty()) << "found in the cache, not fetched";
}

TEST_F(DownloadFixture, ABadDownloadLeavesNothing) {
  struct Case {
    std::string what;
    std::string announced;
    std::optional<std::string> served;
    std::string want;
  } cases[] = {
      {"one byte long", "abcd", "abcde", "the download has 5 bytes, expected 4"},
      {"much too long", "abcd", std::string(50000, 'z'), "the download has 5 bytes, expected 4"},
      {"short", "abcd", "abc", "the download has 3 bytes, expected 4"},
      {"other bytes", "abcd", "abce", "the download's SHA-256 doesn't match the manifest"},
  };
  for (const Case& c : cases) {
    ReleaseFile f = serve("x.AppImage", c.announced, c.served);
    auto got = download_update_file(client, f, dir);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error(), c.want) << c.what;
    // The folder of the digest may stay, but it must be empty. All cases announce `abcd` and so
    // share that folder, where a file left by one would be in the way of the next.
    EXPECT_TRUE(fs::is_empty(dir / f.sha256)) << c.what << ": no partial file stays";
  }
  ReleaseFile missing = serve("y", "abcd");
  http.remove("/f/y");
  auto got = download_update_file(client, missing, dir);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "127.0.0.1 answered HTTP 404");
}

TEST_F(DownloadFixture, AFullDiskIsAFileErrorNotAnUnreachableSite) {
  ReleaseFile f = serve("big", std::string(200000, 'b'));
  // A file size limit stands in for a full disk: writes past it fail with EFBIG.
  struct sigaction ignore {
  }, old{};
  // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, the error this
  // test is about.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit drops, to a quarter of the file's 200000 bytes, so the write fails midway.
  // The hard limit stays, because a process without privileges couldn't raise it again afterwards.
  small.rlim_cur = 50000;
  setrlimit(RLIMIT_FSIZE, &small);
  auto got = download_update_file(client, f, dir);
  // Restored before the first assertion: a failed `ASSERT` leaves the function at once, and the
  // limit would then hold for the rest of the test program.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);
  ASSERT_FALSE(got);
  // The text of EFBIG, 27 on Linux. It has to come from the file, not appear as curl's failed
  // transfer with the `couldn't reach` of the network errors.
  EXPECT_EQ(got.error(), "File too large (os error 27)");
  EXPECT_TRUE(fs::is_empty(dir / f.sha256));
}

}  // namespace
}  // namespace vantorell::update_fetch_test
