// Reading and checking release manifests, comparing versions and choosing the file.
#include <gtest/gtest.h>

#include "app/src/update/manifest.h"

namespace vantorell::update_manifest_test {
namespace {

constexpr const char* kOrigin = "https://vantorell.com";
// Sixty-four lower-case hex digits, the form of SHA-256 digest the checks accept. It is the
// default digest everywhere here, so a case that fails with it fails for some other reason.
const std::string kSha(64, 'a');

// Builds one entry of the "files" list by joining text, with nothing escaped. `extra` goes in raw
// after the address, so it has to bring its own leading comma, as `,"extra":[1]` does below. The
// size is always 5, and that is the first 5 in the text; the malformed number cases rely on this
// to find and replace it.
std::string file_json(const std::string& name, const std::string& url,
                      const std::string& extra = "", const std::string& sha = kSha) {
  return R"({"platform":"linux","arch":"x64","kind":"appimage","name":")" + name +
         R"(","size":5,"sha256":")" + sha + R"(","url":")" + url + "\"" + extra + "}";
}

std::string app_url(const std::string& version, const std::string& name) {
  return std::string(kOrigin) + "/connect/download/" + version + "/" + name;
}

TEST(ManifestReading, RecordsAndTheirFailures) {
  // The file list comes before the version here, so the order of members must not matter. The
  // unknown members, `extra` inside the entry and `note` beside the list, hold nested values and
  // have to be skipped whole.
  auto ok = read_manifest(
      R"({"files":[)" + file_json("a.AppImage", app_url("0.3.0", "a.AppImage"), R"(,"extra":[1])") +
          R"(],"version":"0.3.0","note":{"x":1}})",
      true);
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->version, "0.3.0");
  ASSERT_EQ(ok->files.size(), 1u);
  EXPECT_EQ(ok->files[0].platform, Platform::Linux);
  EXPECT_EQ(ok->files[0].kind, PackageKind::AppImage);
  EXPECT_EQ(ok->files[0].size, 5u);

  // Words the program doesn't know become Other instead of an error, so a release may list files
  // for systems this build has never heard of. The digest "s" and address "u" pass as well:
  // reading looks at the shape alone, and check_manifest judges the values.
  auto other = read_manifest(
      R"({"version":"1.0.0","files":[{"platform":"beos","arch":"riscv","kind":"snap","name":"n","size":1,"sha256":"s","url":"u"}]})",
      true);
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->files[0].platform, Platform::Other);
  EXPECT_EQ(other->files[0].arch, Arch::Other);
  EXPECT_EQ(other->files[0].kind, PackageKind::Other);

  // The daemon's layout has no kind; one given is skipped like any unknown member.
  auto daemon =
      read_manifest(R"({"version":"1.4.0","files":[)" + file_json("d.gz", "u") + "]}", false);
  ASSERT_TRUE(daemon) << daemon.error();
  EXPECT_FALSE(daemon->files[0].kind);

  // Each expected text is compared whole, position included. Columns count from 1 and give the
  // last character read when the fault is reported: `{"files":[]}` is 12 characters long, so the
  // missing version is found at its closing brace, column 12. The size in the `-5` case starts at
  // column 98 and ends at 99, while `5.0` ends at 100.
  struct Case {
    std::string text;
    bool with_kind;
    std::string want;
  } cases[] = {
      {R"({"version":"0.3.0","version":"0.3.1","files":[]})", true,
       "the update manifest is malformed (duplicate field `version` at line 1 column 36)"},
      {R"({"files":[]})", true,
       "the update manifest is malformed (missing field `version` at line 1 column 12)"},
      {R"({"version":"0.3.0","files":[{"platform":"linux","arch":"x64","name":"n","size":1,"sha256":"s","url":"u"}]})",
       true, "the update manifest is malformed (missing field `kind` at line 1 column 104)"},
      {R"({"version":"0.3.0","files":[]} x)", true,
       "the update manifest is malformed (trailing characters at line 1 column 32)"},
      {R"({"version":"0.3.0","files":[)" +
           file_json("n", "u").replace(file_json("n", "u").find("5"), 1, "-5") + "]}",
       true,
       "the update manifest is malformed (invalid value: integer `-5`, expected u64 at line 1 "
       "column 99)"},
      {R"({"version":"0.3.0","files":[)" +
           file_json("n", "u").replace(file_json("n", "u").find("5"), 1, "5.0") + "]}",
       true,
       "the update manifest is malformed (invalid type: floating point `5.0`, expected u64 at line "
       "1 column 100)"},
      {R"(["0.3.0",[]])", true,
       "the update manifest is malformed (invalid type: sequence, expected struct Wire at line 1 "
       "column 12)"},
      {R"({"version":"0.3.0","files":[{"platform":1}]})", true,
       "the update manifest is malformed (invalid type: integer `1`, expected variant identifier "
       "at line 1 column 41)"},
  };
  for (const Case& c : cases) {
    auto got = read_manifest(c.text, c.with_kind);
    // Stops the test if a malformed text was read after all, because the next line takes the error
    // from the result.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.want) << c.text;
  }
}

// A release file passes when its address is exactly origin, prefix, version and name joined by
// slashes, its name is plain and its digest is 64 lower-case hex digits. A failure of any of these
// gives the same message. The bad names, digests and versions come with an address built to match
// them, so those cases can't fail on the address and test the other rules by themselves.
TEST(ManifestChecks, EveryFileAtItsReleasesAddress) {
  struct Case {
    std::string what;
    std::string version;
    std::string name;
    std::string url;
    std::string sha = kSha;
    std::string want;  // "" passes
  } cases[] = {
      {"as published", "0.3.0", "x.AppImage", app_url("0.3.0", "x.AppImage"), kSha, ""},
      {"another release's folder", "0.3.0", "x.AppImage", app_url("0.2.9", "x.AppImage"), kSha,
       "the update manifest lists x.AppImage at an unexpected address"},
      {"another scheme", "0.3.0", "x", "http://vantorell.com/connect/download/0.3.0/x", kSha,
       "the update manifest lists x at an unexpected address"},
      {"a query appended", "0.3.0", "x", app_url("0.3.0", "x") + "?y=1", kSha,
       "the update manifest lists x at an unexpected address"},
      {"the daemon's folder", "0.3.0", "x",
       std::string(kOrigin) + "/connect/download/daemon/0.3.0/x", kSha,
       "the update manifest lists x at an unexpected address"},
      {"a parent name", "0.3.0", "..", app_url("0.3.0", ".."), kSha,
       "the update manifest lists .. at an unexpected address"},
      {"a slash", "0.3.0", "a/b", app_url("0.3.0", "a/b"), kSha,
       "the update manifest lists a/b at an unexpected address"},
      {"a percent", "0.3.0", "a%2f", app_url("0.3.0", "a%2f"), kSha,
       "the update manifest lists a%2f at an unexpected address"},
      {"upper-case digest", "0.3.0", "x", app_url("0.3.0", "x"), std::string(64, 'A'),
       "the update manifest lists x at an unexpected address"},
      {"short digest", "0.3.0", "x", app_url("0.3.0", "x"), std::string(63, 'a'),
       "the update manifest lists x at an unexpected address"},
      {"a leading v", "v0.3.0", "x", app_url("v0.3.0", "x"), kSha,
       "v0.3.0 is not a release version"},
      {"two parts", "0.3", "x", app_url("0.3", "x"), kSha, "0.3 is not a release version"},
      {"a leading zero", "0.03.0", "x", app_url("0.03.0", "x"), kSha,
       "0.03.0 is not a release version"},
  };
  for (const Case& c : cases) {
    Manifest m{
        c.version,
        {ReleaseFile{Platform::Linux, Arch::X64, PackageKind::AppImage, c.name, 5, c.sha, c.url}}};
    auto got = check_manifest(m, kOrigin, kAppDownloadPrefix);
    // An empty `want` marks the case that has to pass. In the other branch the word "passed"
    // stands in for an error, so a manifest wrongly accepted shows up as a plain text mismatch.
    if (c.want.empty())
      EXPECT_TRUE(got) << c.what << ": " << got.error();
    else
      EXPECT_EQ(got ? std::string("passed") : got.error(), c.want) << c.what;
  }
  // A file this computer never uses still fails the whole manifest, and no file passes.
  Manifest windows{"0.3.0",
                   {ReleaseFile{Platform::Windows, Arch::X64, PackageKind::Other, "w.exe", 1, kSha,
                                "https://elsewhere/w.exe"},
                    ReleaseFile{Platform::Linux, Arch::X64, PackageKind::AppImage, "x", 1, kSha,
                                app_url("0.3.0", "x")}}};
  EXPECT_EQ(check_manifest(windows, kOrigin, kAppDownloadPrefix).error(),
            "the update manifest lists w.exe at an unexpected address");
  // A manifest that lists no files is valid as long as its version is. Finding nothing to install
  // is left to the choosing functions.
  EXPECT_TRUE(check_manifest(Manifest{"0.3.0", {}}, kOrigin, kAppDownloadPrefix));
}

TEST(ReleaseOrder, NewerByPrecedenceOnly) {
  struct Case {
    const char* release;
    const char* current;
    bool newer;
  } cases[] = {
      {"0.2.1", "0.2.0", true},
      {"0.2.0", "0.2.0", false},
      {"0.1.9", "0.2.0", false},
      {"0.2.1-rc.1", "0.2.0", true},
      {"0.2.0-beta.1", "0.2.0", false},
      {"1.0.0", "0.99.99", true},
      {"0.10.0", "0.9.0", true},
      {"0.2.0-rc.10", "0.2.0-rc.9", true},
      // Build metadata makes no release newer: otherwise such a release is fetched again,
      // staged again and installed again on every pass.
      {"0.2.0+b2", "0.2.0", false},
      {"0.2.0+b2", "0.2.0+b1", false},
  };
  // The parsed versions are dereferenced unchecked, so every text in the table must be one
  // parse_semver accepts.
  for (const Case& c : cases)
    EXPECT_EQ(is_newer(*parse_semver(c.release), *parse_semver(c.current)), c.newer)
        << c.release << " vs " << c.current;
}

// The expected answers are those of a Linux x64 computer; the choosing functions take the list but
// no platform.
TEST(ReleaseFiles, TheFileForThisComputer) {
  auto file = [](Platform p, Arch a, std::optional<PackageKind> k, const char* name) {
    return ReleaseFile{p, a, k, name, 1, kSha, name};
  };
  // The first three entries each miss in one respect: processor, package kind, system. The last
  // two both fit, so the name "first" shows that the earlier entry wins.
  std::vector<ReleaseFile> files{file(Platform::Linux, Arch::Arm64, PackageKind::AppImage, "arm"),
                                 file(Platform::Linux, Arch::X64, PackageKind::Deb, "deb"),
                                 file(Platform::Macos, Arch::X64, PackageKind::AppImage, "mac"),
                                 file(Platform::Linux, Arch::X64, PackageKind::AppImage, "first"),
                                 file(Platform::Linux, Arch::X64, PackageKind::AppImage, "second")};
  // The second argument is the path of the running AppImage. Without one there is no file to
  // replace, and the answer is the download page.
  auto chosen = choose_app_file(files, std::filesystem::path("/apps/V.AppImage"));
  ASSERT_TRUE(std::holds_alternative<ReleaseFile>(chosen));
  EXPECT_EQ(std::get<ReleaseFile>(chosen).name, "first");
  EXPECT_TRUE(std::holds_alternative<ManualDownload>(choose_app_file(files, std::nullopt)))
      << "not running from an AppImage: the download page, though an AppImage is listed";
  // An arm64 AppImage and an x64 deb: each is half right, and two halves don't make a match.
  EXPECT_TRUE(std::holds_alternative<ManualDownload>(
      choose_app_file({files[0], files[1]}, "/apps/V.AppImage")));

  // Platform and processor alone decide here, so the deb, the first Linux x64 entry, is taken
  // although the application's choice passes over it.
  EXPECT_EQ(choose_daemon_file(files)->name, "deb")
      << "the daemon's manifest has no kind to look at";
  // The Linux arm64 and macOS x64 entries each match on one count only, so the result is empty.
  EXPECT_FALSE(choose_daemon_file({files[0], files[2]}));
}

}  // namespace
}  // namespace vantorell::update_manifest_test
