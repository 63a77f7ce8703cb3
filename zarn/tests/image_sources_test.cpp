/*
 * Checks the ways a picture comes in from outside: a file URL turned into a path, a file on disk,
 * and an app icon looked up through a desktop entry. The tests write real files into a temporary
 * directory, then call image_decode_source or a narrower function and compare sizes and exact
 * error texts. Most icon tests also point the process environment at that directory through
 * IconTree, which has to stay alive during the lookups. Candidate icons differ in their red value,
 * so the first byte of the result tells which file was picked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "zarn/src/image/app_icon.h"
#include "zarn/src/image/decode.h"
#include "zarn/src/image/from_url.h"
#include "zarn/tests/image_test_util.h"

namespace zarn::image_sources_test {
namespace {

using namespace zarn::testing;

// An 8 x 4 drawing; the sizes expected below follow from its 2:1 shape.
const std::string kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"4\"><rect width=\"8\" height=\"4\" fill=\"#00f\"/></svg>";

TEST(ImageUrl, SchemesAndFileUrls) {
  const struct {
    std::string url;
    std::string path;  // empty: an error
    std::string error;
  } cases[] = {
      {"file:///tmp/a%20b.png", "/tmp/a b.png", ""},
      {"FILE:///tmp/%C3%A9.png", "/tmp/\xc3\xa9.png", ""},
      {"file://localhost/tmp/a.png", "/tmp/a.png", ""},
      {"file:/tmp/a.png", "/tmp/a.png", ""},
      {"/tmp/a.png", "/tmp/a.png", ""},
      {"C:x", "C:x", ""},
      {"1http://x", "1http://x", ""},
      {"we b://x", "we b://x", ""},
      {"https://example.com/a.png", "", "https://example.com/a.png: only web fetches URLs; on native fetch the bytes and call ImageCache::load"},
      {"data:image/png;base64,AAAA", "", "data:image/png;base64,AAAA: only web fetches URLs; on native fetch the bytes and call ImageCache::load"},
      {"file://other/tmp/a.png", "", "file://other/tmp/a.png: only web fetches URLs; on native fetch the bytes and call ImageCache::load"},
      {"file://", "", "file://: only web fetches URLs; on native fetch the bytes and call ImageCache::load"},
      {"file:///tmp/%zz.png", "", "file:///tmp/%zz.png: not a valid file URL"},
      {"file:///tmp/a%2", "", "file:///tmp/a%2: not a valid file URL"},
      {"file:///tmp/%FF.png", "", "file:///tmp/%FF.png: not a valid file URL"},
      // A NUL byte would end the path early when the file is opened.
      {"file:///tmp/a%00.png", "", "file:///tmp/a%00.png: not a valid file URL"},
  };
  for (const auto& c : cases) {
    Result<std::string> r = url_to_path(c.url);
    if (c.path.empty()) {
      ASSERT_FALSE(r) << c.url;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << c.url << ": " << r.error();
      EXPECT_EQ(*r, c.path);
    }
  }
}

TEST(ImageFiles, PathsAreSniffedAndReadSafely) {
  TempDir dir;
  const std::string png = dir.file("a b.png", png_encode(solid(3, 2, 9, 8, 7), 3, 2));
  // Named as SVGZ: rasterized as SVG whatever the bytes are.
  const std::string svgz = dir.file("logo.SVGZ", gzip(text_bytes(kSvg)));
  const std::string upper = dir.file("plain.SVG", text_bytes(kSvg));
  // Named ".svg" (no stem): sniffed by content, a PNG here.
  const std::string hidden = dir.file(".svg", png_encode(solid(1, 1, 0, 0, 0), 1, 1));
  // The .svg ending sends these PNG bytes to the SVG parser, so the load fails with an SVG error
  // and does not fall back to sniffing.
  const std::string not_svg = dir.file("fake.svg", png_encode(solid(1, 1, 0, 0, 0), 1, 1));
  // The leading number changes the size of drawings: with 0 the 8 x 4 one comes out as 16 x 8,
  // with 4 it comes out as 4 x 2. The URL case has to decode %20 to reach the file with a space in
  // its name.
  const struct {
    ImageSource source;
    uint32_t w, h;
  } ok[] = {
      {PathSource{0, png}, 3, 2},
      {UrlSource{0, "file://" + (dir.path / "a%20b.png").string()}, 3, 2},
      {PathSource{0, svgz}, 16, 8},
      {PathSource{4, upper}, 4, 2},
      {PathSource{0, hidden}, 1, 1},
  };
  for (const auto& c : ok) {
    Result<DecodedImage> d = image_decode_source(c.source);
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->mips[0].width, c.w);
    EXPECT_EQ(d->mips[0].height, c.h);
  }
  Result<DecodedImage> fake = image_decode_source(PathSource{0, not_svg});
  ASSERT_FALSE(fake);
  EXPECT_TRUE(fake.error().starts_with("SVG: ")) << fake.error();
}

TEST(ImageFiles, OnlyRegularFilesWithinTheLimitAreRead) {
  TempDir dir;
  const std::string missing = (dir.path / "missing.png").string();
  const std::string fifo = (dir.path / "pipe.png").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Sparse, so the test writes nothing: over the SVG limit by one byte.
  const std::string big = (dir.path / "big.svg").string();
  // dir.file creates an empty file and returns its path, and truncate then extends it to 32 MiB
  // plus one byte.
  ASSERT_EQ(truncate(dir.file("big.svg", {}).c_str(), off_t(33554433)), 0);
  const std::string big_raster = (dir.path / "big.png").string();
  // Files not named as SVG have a higher limit, 256 MiB, and this one is a single byte over it.
  ASSERT_EQ(truncate(dir.file("big.png", {}).c_str(), off_t(268435457)), 0);
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {missing, missing + ": No such file or directory (os error 2)"},
      // A FIFO would block the worker: refused without being opened.
      {fifo, fifo + ": not a regular file"},
      {dir.path.string(), dir.path.string() + ": not a regular file"},
      {big, "SVG is too large"},
      {big_raster, big_raster + ": the file is larger than 268435456 bytes"},
  };
  for (const auto& c : cases) {
    Result<DecodedImage> r = image_decode_source(PathSource{0, c.path});
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }
  // Invalid UTF-8 in a path is shown replaced.
  Result<DecodedImage> odd = image_decode_source(PathSource{0, (dir.path / "\xff.png").string()});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), (dir.path / "\xef\xbf\xbd.png").string() + ": No such file or directory (os error 2)");
}

TEST(ImagePaths, SvgNames) {
  // Only the last extension of the last path component counts, in either case and with a trailing
  // slash ignored. A name that is nothing but ".svg" has no extension.
  const struct {
    const char* path;
    bool svg;
  } cases[] = {{"a.svg", true}, {"/x/logo.SVGZ", true}, {"a.Svg", true}, {".svg", false}, {"/x/.svgz", false},
               {"a.svg.png", false}, {"svg", false}, {"/x.svg/", true}, {"a.svgx", false}};
  for (const auto& c : cases) EXPECT_EQ(path_is_svg(c.path), c.svg) << c.path;
}

// A temporary data directory with a hicolor theme and an environment that points at it.
struct IconTree {
  TempDir dir;
  // Saved values carry a leading '=', so an empty string here means the variable was unset, while
  // "=" means it was set to nothing.
  std::string old_home, old_dirs, old_data_home;
  // HOME is saved though it isn't changed here, because a test that sets it relies on the
  // destructor to put it back.
  IconTree() {
    save("HOME", old_home);
    save("XDG_DATA_DIRS", old_dirs);
    save("XDG_DATA_HOME", old_data_home);
    setenv("XDG_DATA_HOME", (dir.path / "home").c_str(), 1);
    // The relative entry sits between two absolute ones to check that the search still gets to
    // sys2 after it.
    setenv("XDG_DATA_DIRS", ((dir.path / "sys1").string() + ":relative:" + (dir.path / "sys2").string()).c_str(), 1);
  }
  // This body runs before dir is destroyed, so the environment stops pointing at the directory
  // before it is removed.
  ~IconTree() {
    restore("HOME", old_home);
    restore("XDG_DATA_DIRS", old_dirs);
    restore("XDG_DATA_HOME", old_data_home);
  }
  static void save(const char* name, std::string& into) {
    const char* v = std::getenv(name);
    into = v ? std::string(1, '=') + v : "";
  }
  static void restore(const char* name, const std::string& v) {
    if (v.empty()) {
      unsetenv(name);
    } else {
      // The +1 steps over the '=' marker.
      setenv(name, v.c_str() + 1, 1);
    }
  }
  // An icon whose red channel tells which file was chosen.
  std::string icon(const std::string& data, const std::string& dir_name, const std::string& file, uint8_t tag,
                   uint32_t side = 4) {
    return dir.file(data + "/icons/hicolor/" + dir_name + "/apps/" + file, png_encode(solid(side, side, tag, 0, 0), side, side));
  }
  // Each call overwrites the same app.desktop, so a path returned earlier then leads to the newest
  // text.
  std::string entry(const std::string& text) { return dir.file("app.desktop", text_bytes(text)); }
};

// A failed load gives 0, so the files a test expects to be picked have non-zero tags.
uint8_t chosen(const Result<RgbaPicture>& r) { return r ? r->rgba[0] : 0; }

TEST(AppIcon, SizesAndTheirDirectories) {
  IconTree t;
  t.icon("home", "16x16", "app.png", 16);
  t.icon("sys1", "48x48", "app.png", 48);
  t.icon("sys2", "256x256", "app.png", 250);
  t.icon("sys2", "32x32@2", "app.png", 64);
  t.icon("sys2", "48x48@0", "app.png", 47);
  // Directory names that are not valid sizes. They share tag 1, which no case expects, so picking
  // one would show.
  for (const char* skipped : {"x48", "48", "48x48@2x", "-48x48", "+x+"}) t.icon("sys2", skipped, "app.png", 1);
  const std::string e = t.entry("[Desktop Entry]\nName=App\nIcon=app\n");
  // The smallest icon at least as large as the request wins, otherwise the largest. A request for
  // 49 passes over 48 and takes 32x32@2, which counts as 32 * 2 = 64; 300 is beyond them all and
  // takes the 256 one, whose tag is 250 because a byte can't hold 256.
  const struct {
    uint32_t size;
    uint8_t tag;
  } cases[] = {{40, 48}, {60, 64}, {49, 64}, {48, 48}, {1, 16}, {300, 250}, {16, 16}};
  for (const auto& c : cases) EXPECT_EQ(chosen(app_icon_load(e, c.size)), c.tag) << c.size;
  // A scalable icon wins over every smaller raster once the request passes the largest one,
  // its PNG ahead of its SVG.
  t.icon("sys1", "scalable", "app.png", 99);
  t.dir.file("sys1/icons/hicolor/scalable/apps/app.svg", text_bytes(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"><rect width=\"1\" height=\"1\" fill=\"#0f0\"/></svg>"));
  EXPECT_EQ(chosen(app_icon_load(e, 300)), 99);
  // At 200 the 256-pixel raster is still large enough, so the scalable icon isn't used.
  EXPECT_EQ(chosen(app_icon_load(e, 200)), 250);
}

TEST(AppIcon, DesktopEntryRules) {
  IconTree t;
  t.icon("sys1", "48x48", "app.png", 48);
  t.icon("sys1", "64x64", "other.svg", 0);
  // The ending .icon is no picture type; an absolute path is loaded by its content.
  const std::string absolute = t.dir.file("pictures/logo.icon", png_encode(solid(2, 2, 77, 0, 0), 2, 2));
  t.dir.file("sys2/pixmaps/legacy.png", png_encode(solid(2, 2, 55, 0, 0), 2, 2));
  // Only the first plain Icon key inside [Desktop Entry] counts, with spaces around key and value
  // trimmed. A .png or .svg ending is dropped before the theme search, so "app.svg" finds app.png.
  // The pixmaps directory supplies "legacy", which the theme lacks.
  const struct {
    std::string text;
    uint8_t tag;
  } found[] = {
      {"[Desktop Entry]\nIcon=app\n", 48},
      {"[Desktop Entry]\n  Icon  =  app.png  \n", 48},
      {"[Desktop Entry]\nIcon=app.svg\n", 48},
      {"[Other]\nIcon=legacy\n[Desktop Entry]\nIcon=app\n", 48},
      {"[Desktop Entry]\nIcon[de]=legacy\nIcon=app\nIcon=legacy\n", 48},
      {"[Desktop Entry]\nIcon=" + absolute + "\n", 77},
      {"[Desktop Entry]\nIcon=legacy\n", 55},
  };
  for (const auto& c : found) EXPECT_EQ(chosen(app_icon_load(t.entry(c.text), 32)), c.tag) << c.text;
  // Every failed lookup below gives this same text. The last entry names an icon that exists, but
  // one byte of invalid UTF-8 rejects the whole entry.
  const std::string none = "no icon for " + (t.dir.path / "app.desktop").string();
  for (const std::string text : {"[Desktop Entry]\nName=x\n", "[Other]\nIcon=app\n", "[Desktop Entry]\nIcon=\n",
                                 "[Desktop Entry]\nIcon=/nowhere/x.png\n", "[Desktop Entry]\nIcon=unknown\n",
                                 "[Desktop Entry]\nIcon=app\n\xff\n"}) {
    Result<RgbaPicture> r = app_icon_load(t.entry(text), 32);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), none);
  }
  Result<RgbaPicture> missing = app_icon_load((t.dir.path / "gone.desktop").string(), 32);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no icon for " + (t.dir.path / "gone.desktop").string());
}

TEST(AppIcon, PictureFilesAndSizes) {
  TempDir dir;
  const std::string png = dir.file("big.png", png_encode(solid(1024, 1024, 1, 2, 3), 1024, 1024));
  const std::string huge = dir.file("huge.png", png_encode(solid(2048, 2048, 1, 2, 3), 2048, 2048));
  const std::string svg = dir.file("icon.svg", text_bytes(kSvg));
  for (uint32_t bad : {0u, 1025u}) {
    Result<RgbaPicture> r = app_icon_load(png, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "app icon size must be 1..=1024 pixels");
  }
  // Rasters keep their own size; SVGs are drawn at the size asked for.
  for (uint32_t size : {1u, 1024u}) {
    Result<RgbaPicture> r = app_icon_load(png, size);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->width, 1024u);
  }
  // The longer side gets the requested size and the shape is kept: 8 x 4 becomes 64 x 32.
  Result<RgbaPicture> s = app_icon_load(svg, 64);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->width, 64u);
  EXPECT_EQ(s->height, 32u);
  // Refused for its 2048-pixel sides, although 1024 x 1024 was accepted above.
  Result<RgbaPicture> h = app_icon_load(huge, 64);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error(), huge + " is too large for an icon");
  const std::string sparse = dir.file("sparse.png", {});
  // One byte over 16 MiB. The content is zeros and no picture, so the size message shows that
  // length is checked before format.
  ASSERT_EQ(truncate(sparse.c_str(), off_t(16777217)), 0);
  Result<RgbaPicture> over = app_icon_load(sparse, 64);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), sparse + " is too large for an icon");
  Result<RgbaPicture> junk = app_icon_load(dir.file("junk.png", text_bytes("junk")), 64);
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error(), (dir.path / "junk.png").string() + ": the image format could not be determined");
}

TEST(AppIcon, DataDirectories) {
  IconTree t;
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_DIRS", "", 1);
  // An empty XDG_DATA_DIRS gives the two default directories, and without XDG_DATA_HOME the user's
  // directory is built from HOME.
  EXPECT_EQ(icon_data_dirs(), (std::vector<std::string>{"/home/someone/.local/share", "/usr/local/share", "/usr/share"}));
  // The trailing colon leaves an empty entry, which is dropped.
  setenv("XDG_DATA_DIRS", "/a:/b:", 1);
  setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(icon_data_dirs(), (std::vector<std::string>{"/data", "/a", "/b"}));
  // One entry with invalid UTF-8 discards the whole list, "/a" included, and the defaults take its
  // place.
  setenv("XDG_DATA_DIRS", "/a:\xff", 1);
  EXPECT_EQ(icon_data_dirs(), (std::vector<std::string>{"/data", "/usr/local/share", "/usr/share"}));
}

TEST(AppIcon, ThroughTheDecoder) {
  IconTree t;
  // A 6 x 6 picture gives the levels 6, 3 and 1, hence the three mips expected below, even though
  // its directory says 48x48.
  t.icon("sys1", "48x48", "app.png", 48, 6);
  Result<DecodedImage> d = image_decode_source(AppIconSource{t.entry("[Desktop Entry]\nIcon=app\n"), 48});
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->mips.size(), 3u);
  // The size is checked before the path, so a file that doesn't exist still gives the size
  // message.
  Result<DecodedImage> bad = image_decode_source(AppIconSource{"x.png", 0});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "app icon size must be 1..=1024 pixels");
}

}  // namespace
}  // namespace zarn::image_sources_test
