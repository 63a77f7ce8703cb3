// The static page of the window, through the program itself: --demo --html as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/tests/daemon_test_support.h"
#include "app/tests/program_run.h"

namespace vantorell::html_export_test {
namespace {

namespace fs = std::filesystem;
using vantorell_test::Ran;
using vantorell_test::run_program;
using vantorell_test::TempDir;

// Gives an empty string when the file can't be opened, so a page that was never written fails the
// content checks instead of throwing.
std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Moves on one character after a match, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t count(const std::string& text, std::string_view part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(HtmlExport, TheDemoWindowBecomesOnePageLaidOutAtEachWidth) {
  TempDir dir;
  const fs::path page = dir / "page.html";
  // The widths come out of order and with 360 twice; the output must list them sorted with the
  // repeat gone.
  Ran r = run_program({"--demo", "--html", page.string(), "--html-widths", "1000,360,640,360"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string line_start = "zarn: wrote " + page.string() + " (";
  // rfind from position 0 can match at the very start and nowhere else, so this is a starts-with
  // check.
  ASSERT_EQ(r.output.rfind(line_start, 0), 0u) << r.output;
  EXPECT_TRUE(r.output.ends_with(" elements, widths [360.0, 640.0, 1000.0])\n")) << r.output;
  // stoul takes the digits after the opening bracket and stops at the space before "elements". The
  // ASSERT on the prefix is what makes this offset right.
  const size_t elements = std::stoul(r.output.substr(line_start.size()));

  const std::string html = read_all(page);
  EXPECT_EQ(html.rfind("<!doctype html><html lang=\"en\"><head>", 0), 0u);
  EXPECT_NE(html.find("<style data-zarn-static>[data-zarn-static],[data-zarn-static] *{box-sizing:border-box;"),
            std::string::npos);
  EXPECT_EQ(count(html, "<body>"), 1u);
  EXPECT_TRUE(html.ends_with("</body></html>"));
  // One root, filling the browser as the window fills its place, in the dark appearance.
  EXPECT_EQ(count(html, " data-zarn-static"), 2u) << "the style element and the root";
  EXPECT_NE(html.find("<div data-zarn-static class=\"a0\">"), std::string::npos);
  EXPECT_NE(html.find("width:100%;height:100vh;overflow:hidden}"), std::string::npos);
  EXPECT_NE(html.find("background:#101214"), std::string::npos);
  // The window's texts, the connect card's switch and the header's icons.
  for (const char* text : {">Connected</p>", ">studio-desktop</p>", ">Sessions</p>", ">Coding agents</p>",
                           ">Fix the flaky login test in apps/web</p>", ">Terminal</p>", ">Full access</p>"})
    EXPECT_NE(html.find(text), std::string::npos) << text;
  EXPECT_NE(html.find("<svg viewBox=\"0 0 24 24\" width=\"100%\" height=\"100%\" aria-hidden=\"true\""),
            std::string::npos);
  EXPECT_NE(html.find("background:#3d9aff;border-radius:16px"), std::string::npos) << "the switch, on";
  // Controls keep their names; the empty search field keeps its place and shows its placeholder.
  for (const char* label : {" role=\"group\" aria-label=\"Connected\"", " role=\"group\" aria-label=\"Sessions\"",
                            " role=\"group\" aria-label=\"Close\""})
    EXPECT_NE(html.find(label), std::string::npos) << label;
  EXPECT_NE(html.find(" aria-hidden=\"true\">Search sessions</p><p class=\"t "), std::string::npos)
      << "the field, then the count";
  // Every element the narrowest width exports opens one tag in the body, drawings aside.
  std::string body = html.substr(html.find("<body>") + 6);
  // Drawings have tags of their own that the element count leaves out, so they are cut, from
  // "<svg" through the 6 characters of "</svg>". The search resumes at the same place because the
  // text behind has moved up.
  for (size_t at = body.find("<svg"); at != std::string::npos; at = body.find("<svg", at))
    body.erase(at, body.find("</svg>", at) + 6 - at);
  size_t tags = 0;
  // Counts opening tags. A '<' followed by '/' is a closing one, which also leaves out the ends of
  // body and html: "<div><p>x</p></div>" counts 2.
  for (size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1))
    if (body[at + 1] != '/') ++tags;
  EXPECT_EQ(tags, elements);
}

TEST(HtmlExport, AScenesHeadingsBecomeHeadingsAndAnOpenDialogLiesOverTheWindow) {
  TempDir dir;
  const fs::path agents = dir / "agents.html";
  Ran a = run_program({"--demo", "--scene", "agents", "--html", agents.string()});
  ASSERT_EQ(a.status, 0) << a.output;
  const std::string html = read_all(agents);
  // The texts run from the id to the closing h2, so one match proves the id, the visible name and
  // the heading level together.
  for (const char* heading : {"id=\"group-claude-code\">Claude Code</h2>", "id=\"group-codex\">Codex</h2>",
                              "id=\"group-opencode\">OpenCode</h2>"})
    EXPECT_NE(html.find(heading), std::string::npos) << heading;

  const fs::path dialog = dir / "dialog.html";
  Ran d = run_program({"--demo", "--scene", "confirm-unpair", "--html", dialog.string()});
  ASSERT_EQ(d.status, 0) << d.output;
  // Status 0 alone wouldn't tell an empty page from a full one.
  EXPECT_EQ(d.output.find(" (0 elements"), std::string::npos) << d.output;
  const std::string page = read_all(dialog);
  for (const char* text : {">Unpair this computer?</p>", ">Cancel</p>", ">Unpair</p>"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  // What lies behind the dialog stays, as the window shows it, hidden from assistive technologies.
  const size_t behind = page.find(">Fix the flaky login test in apps/web</p>");
  ASSERT_NE(behind, std::string::npos);
  // Searching backwards from the session's title finds a hidden mark somewhere before it; the next
  // check wants none from the dialog's question on. The pair relies on the page holding the window
  // before the dialog.
  EXPECT_NE(page.rfind(" aria-hidden=\"true\"", behind), std::string::npos);
  EXPECT_EQ(page.find(" aria-hidden=\"true\"", page.find("Unpair this computer?")), std::string::npos);
}

TEST(HtmlExport, ThemeWidthsBeyondSixTemplatesAndOtherRoutes) {
  TempDir dir;
  const fs::path light = dir / "light.html";
  Ran lit = run_program({"--demo", "--html", light.string(), "--theme", "light"});
  ASSERT_EQ(lit.status, 0) << lit.output;
  EXPECT_TRUE(lit.output.ends_with(" elements, widths [760.0])\n")) << "one width, the window's: " << lit.output;
  // The views draw one appearance, in the window and on the page alike.
  EXPECT_NE(read_all(light).find("background:#101214"), std::string::npos);

  const fs::path seven = dir / "seven.html";
  // One width more than a page holds. The six smallest stay, 900 is dropped with a note on the
  // same output line, and the run still ends with status 0.
  Ran many = run_program({"--demo", "--html", seven.string(), "--html-widths", "300,400,500,600,700,800,900"});
  ASSERT_EQ(many.status, 0) << many.output;
  EXPECT_TRUE(many.output.ends_with(
      " elements, widths [300.0, 400.0, 500.0, 600.0, 700.0, 800.0]); the page holds the 6 narrowest widths, not "
      "[900.0]\n"))
      << many.output;
  EXPECT_EQ(read_all(seven).find("min-width:900px"), std::string::npos);

  const fs::path missing = dir / "none.html";
  // The template is named but was never created, so the run must stop before it writes a page; the
  // output path is checked to be absent below.
  Ran no_template = run_program({"--demo", "--html", missing.string(), "--html-template", (dir / "no.html").string()});
  // An option error: status 2 and its one line.
  EXPECT_EQ(no_template.status, 2);
  EXPECT_EQ(no_template.output.rfind(
                "zarn: --html-template " + (dir / "no.html").string() + ": No such file or directory", 0),
            0u)
      << no_template.output;
  // Standard output and error arrive joined, so a single newline means nothing else was printed
  // beside the error.
  EXPECT_EQ(std::count(no_template.output.begin(), no_template.output.end(), '\n'), 1) << no_template.output;
  EXPECT_FALSE(fs::exists(missing));

  // The unnamed stream closes at the end of this statement, so the program started next reads the
  // complete template. The css mark comes after the body mark, which lets the checks below tell
  // that both parts land where their marks stood.
  std::ofstream(dir / "t.html") << "<main><!-- zarn:body --></main><!-- zarn:css -->";
  const fs::path templated = dir / "templated.html";
  Ran filled = run_program({"--demo", "--html", templated.string(), "--html-template", (dir / "t.html").string(),
                            "--list-windows", "--window", "panel"});
  ASSERT_EQ(filled.status, 0) << "the export goes first, whatever else is asked: " << filled.output;
  EXPECT_EQ(filled.output.find("main\n"), std::string::npos) << filled.output;
  const std::string html = read_all(templated);
  // With a template the page begins with the template's own text; no doctype is put before it.
  EXPECT_EQ(html.rfind("<main><div data-zarn-static", 0), 0u) << html.substr(0, 80);
  EXPECT_NE(html.find("</div></main><style data-zarn-static>[data-zarn-static],"), std::string::npos);
  EXPECT_TRUE(html.ends_with("}</style>"));

  // The parent folders don't exist. That is a failed write with status 1, where the bad option
  // above gave 2. The check ends at the colon and leaves the wording of the reason open.
  Ran unwritable = run_program({"--demo", "--html", (dir / "no" / "such" / "p.html").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.output.rfind("vantorell-connect: --html " + (dir / "no" / "such" / "p.html").string() + ": ", 0),
            0u)
      << unwritable.output;
}

}  // namespace
}  // namespace vantorell::html_export_test
