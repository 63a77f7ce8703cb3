/*
 * Builds the access section and the terminal and browser cards from prepared states and checks the
 * element trees they return, with no window involved. A test fills a Status, wraps it in a
 * connected AppState, calls the view function and looks elements up by key. Pressing an element
 * runs its handler on the AppState, which queues commands or addresses there and may set a busy
 * flag. A tree is a snapshot of the state it was built from, so a test has to build the card again
 * to see what a press changed.
 */
#include <gtest/gtest.h>

#include "app/src/texts.h"
#include "app/src/view/access_section.h"
#include "app/src/view/browser_card.h"
#include "app/src/view/card_pieces.h"
#include "app/src/view/palette.h"
#include "app/src/view/terminal_card.h"
#include "app/tests/app_test_support.h"
#include "app/tests/view_test_support.h"

namespace vantorell_test::view_access_test {
namespace {

using namespace vantorell;

// Works on a connected state only: std::get throws for any other phase. The reference lets a test
// change the status in place between two builds.
Status& status_of(AppState& s) { return std::get<ConnectionPhase::Connected>(s.phase.v).status; }

El ui_trailing() {
  El e;
  e.key = "trailing";
  return e;
}

// Ages are in milliseconds and whole units are cut off, not rounded: 59,999 is still "now", and
// 90,000,000, a day and an hour, is "1d ago".
TEST(CardPieces, RelativeTimeRoundsDown) {
  const uint64_t now = 1'000'000'000'000;
  struct Case {
    uint64_t age;
    const char* text;
  };
  const Case cases[] = {{0, "now"},           {59'999, "now"},          {60'000, "1m ago"},
                        {3'599'999, "59m ago"}, {3'600'000, "1h ago"},    {86'399'999, "23h ago"},
                        {86'400'000, "1d ago"}, {90'000'000, "1d ago"},   {259'200'000, "3d ago"}};
  for (const Case& c : cases) EXPECT_EQ(relative_time_text(now, now - c.age), c.text) << c.age;
  // A time ahead of the clock, as when two clocks disagree, has to read "now". Subtracting it from
  // an unsigned `now` would wrap round to an enormous age.
  EXPECT_EQ(relative_time_text(now, now + 5'000'000), "now");
}

// The trailing element is the row's third child, after the titles block. Within that block the
// second child is the detail line, which holds the text alone when no leading element is given.
TEST(CardPieces, HeaderRowKeepsTheTrailingElementAfterTheTitles) {
  El row = card_header_row("terminal", nullptr, "Terminal", "terminal-detail", "On, none open", std::nullopt,
                           ui_trailing());
  ASSERT_EQ(row.children.size(), 3u);
  EXPECT_EQ(*row.children[2].key, "trailing");
  const El& detail_line = row.children[1].children[1];
  ASSERT_EQ(detail_line.children.size(), 1u) << "no leading element, no gap before the detail";
  EXPECT_EQ(text_of(detail_line.children[0]), "On, none open");
  EXPECT_EQ(detail_line.children[0].text.get()->single_line_truncate, 1);
}

struct AccessCase {
  const char* name;
  // Two levels tell apart two kinds of absence. An empty outer value is a status with no machine;
  // a set outer value with an empty inner one is a machine whose access isn't known yet. In the
  // table, `std::optional<AccessMode>()` gives the second and `std::nullopt` the first.
  std::optional<std::optional<AccessMode>> machine;  // none: no machine
  const char* title;
  const char* value;
};

TEST(AccessSection, RowTextsFollowTheMachineAccess) {
  const AccessCase cases[] = {
      {"read-only", std::optional<AccessMode>(AccessMode::ReadOnly), "Access", "Read-only"},
      {"full", std::optional<AccessMode>(AccessMode::FullAccess), "Access", "Full access"},
      {"unknown", std::optional<AccessMode>(), "Access", "Known once connected"},
      {"no machine", std::nullopt, "Read-only by default", "Grant Full access per Machine in Vantorell"},
  };
  for (const AccessCase& c : cases) {
    Status st = make_status(StatusState::Connected, c.machine.has_value());
    // Copies the inner optional as it is, so the "unknown" case leaves the machine present with
    // its access mode empty.
    if (c.machine) st.machine->accessMode = *c.machine;
    AppState s = connected_state(st);
    El section = access_section(s);
    const El& row = by_key(section, "access");
    // The label a screen reader would get joins title, value and action, for example "Access:
    // Read-only. Open in Vantorell".
    EXPECT_EQ(label_of(row), std::string(c.title) + ": " + c.value + ". Open in Vantorell") << c.name;
    EXPECT_TRUE(has_text(row, c.title)) << c.name;
    EXPECT_TRUE(has_text(row, c.value)) << c.name;
    EXPECT_EQ(text_of(by_key(section, "daemon-version")), "daemon 0.7.0") << c.name;
  }
}

TEST(AccessSection, CardsVersionAndDefaultsByPhase) {
  // Before a connection there is no status to draw cards or a version from, yet the access row is
  // still there, comes first and can be pressed.
  AppState waiting = new_app_state(0);
  El w = access_section(waiting);
  EXPECT_EQ(find_key(w, "switch-cards"), nullptr);
  EXPECT_EQ(find_key(w, "daemon-version"), nullptr);
  EXPECT_EQ(*w.children[0].key, "access");
  press(w, "access", waiting);
  // The handler only queues the address in the state; the test reads the queue and nothing is
  // opened.
  EXPECT_EQ(waiting.urls_to_open, std::vector<std::string>{"https://app.vantorell.com/machines"});

  Status st = make_status(StatusState::Connected);
  st.daemonVersion = "";
  st.browser = Browser{};
  AppState only_browser = connected_state(st);
  El b = access_section(only_browser);
  EXPECT_EQ(text_of(by_key(b, "daemon-version")), "daemon ");
  const El& cards = by_key(b, "switch-cards").children[0];
  ASSERT_EQ(cards.children.size(), 1u);
  EXPECT_EQ(*cards.children[0].key, "browser-card");

  // The terminal is added after the browser but is drawn first: the order of the cards is fixed by
  // the section, not by when a record arrived.
  status_of(only_browser).terminal = Terminal{};
  El both = access_section(only_browser);
  const El& two = by_key(both, "switch-cards").children[0];
  ASSERT_EQ(two.children.size(), 2u);
  EXPECT_EQ(*two.children[0].key, "terminal-card");
  EXPECT_EQ(*two.children[1].key, "browser-card");
}

// The column sticks to its end, except while the pairing block above takes its room: then it
// keeps what it shows, so the first card's title is not pushed under the block.
TEST(AccessSection, TheCardsColumnFollowsItsEndExceptWhilePairing) {
  // Scroll mode 1 keeps the column at its end and 0 leaves it where it is. Both cards are present
  // in each round, so the status state is the only thing that differs. Unpaired is listed to show
  // that only Pairing itself changes the mode.
  for (const auto& [state, mode] : {std::pair{StatusState::Connected, 1}, std::pair{StatusState::Unpaired, 1},
                                    std::pair{StatusState::Pairing, 0}}) {
    Status st = make_status(state);
    st.terminal = Terminal{};
    st.browser = Browser{};
    AppState s = connected_state(st);
    const El section = access_section(s);
    const El& column = by_key(section, "switch-cards");
    ASSERT_TRUE(column.props.has());
    EXPECT_EQ(column.props.get()->scroll_mode, mode) << int(state);
  }
}

AppState with_terminal(Terminal t) {
  Status st = make_status(StatusState::Connected);
  st.terminal = std::move(t);
  return connected_state(st);
}

// The steps change one field at a time to show which wins. Being switched off beats everything,
// even with three connections left in the record. Next comes running, which hides an old error;
// then the error; and "Starting…" is what remains for a terminal that is on but not yet running.
TEST(TerminalCard, DetailAndConnectionLabels) {
  Terminal t;
  EXPECT_EQ(terminal_detail(t), "Off");
  t.enabled = true;
  EXPECT_EQ(terminal_detail(t), "Starting…");
  t.error = "The terminal service stopped.";
  EXPECT_EQ(terminal_detail(t), "The terminal service stopped.");
  t.running = true;
  EXPECT_EQ(terminal_detail(t), "On, none open");
  t.connections.resize(3);
  EXPECT_EQ(terminal_detail(t), "On · 3 open");
  t.enabled = false;
  EXPECT_EQ(terminal_detail(t), "Off");

  struct Case {
    std::optional<std::string> path;
    const char* label;
  };
  // The path is compared exactly. No path means still connecting, "relayed" means relayed, and any
  // other text counts as direct, "Relayed" with a capital included.
  const Case cases[] = {{std::nullopt, "Connecting"}, {"relayed", "Relayed"}, {"Relayed", "Direct"},
                        {"", "Direct"}, {"direct", "Direct"}};
  for (const Case& c : cases) EXPECT_EQ(terminal_connection_label({"x", c.path, 0}), std::string(c.label));
}

TEST(TerminalCard, RowsEndTheirOwnTerminal) {
  Terminal t;
  t.enabled = t.running = true;
  // The first terminal began 240,000 ms before 1,000,000, the time the prepared state's clock is
  // taken to show, hence "4m ago". The second begins after that time and so reads "now".
  t.connections = {{"a1", "relayed", 1'000'000 - 240'000}, {"b2", std::nullopt, 2'000'000}};
  AppState s = with_terminal(t);
  El card = *terminal_card(s);
  EXPECT_EQ(text_of(by_key(card, "terminal-detail")), "On · 2 open");
  // The card gets 6 of padding at the bottom when it has rows below the header, and 0 when the
  // header stands alone.
  EXPECT_EQ(card.style.padding_bottom, 6);
  EXPECT_TRUE(has_text(by_key(card, "terminal-connection-a1"), "Relayed · 4m ago"));
  EXPECT_TRUE(has_text(by_key(card, "terminal-connection-b2"), "Connecting · now"));
  EXPECT_EQ(label_of(by_key(card, "terminal-end-a1")), "End this terminal");
  // Pressed in the opposite order to the rows, so the queue shows both that each button carries
  // its own terminal's id and that commands keep the order of the presses.
  press(card, "terminal-end-b2", s);
  press(card, "terminal-end-a1", s);
  EXPECT_EQ(s.terminal_commands, (std::vector<TerminalCommand>{TerminalCommand{TerminalCommand::End{"b2"}},
                                                               TerminalCommand{TerminalCommand::End{"a1"}}}));
  press(card, "terminal-toggle", s);
  // The command carries the wanted state, not a request to flip: the terminal is on, so the press
  // asks for false.
  EXPECT_EQ(s.terminal_commands.back(), TerminalCommand{TerminalCommand::Set{false}});
  EXPECT_TRUE(s.terminal_busy);

  // Built again because the earlier card predates the busy flag. While a change is pending the
  // toggle takes neither presses nor focus, which keeps a second command from being queued, but
  // terminals can still be ended.
  El busy = *terminal_card(s);
  const El& toggle = by_key(busy, "terminal-toggle");
  EXPECT_FALSE(pressable(toggle));
  EXPECT_FALSE(focusable(toggle));
  EXPECT_EQ(toggle.children[1].visual.background, pal(8));
  EXPECT_TRUE(pressable(by_key(busy, "terminal-end-a1")));
}

TEST(TerminalCard, AbsentWithoutARecordAndFlatWithoutRows) {
  AppState none = connected_state(make_status(StatusState::Connected));
  EXPECT_FALSE(terminal_card(none));
  EXPECT_FALSE(terminal_card(new_app_state(0)));
  Terminal off;
  // A connection left over while the terminal is off. Its row is still drawn, because rows follow
  // the connection list and not the switch.
  off.connections = {{"z", "relayed", 0}};
  El card = *terminal_card(with_terminal(off));
  EXPECT_EQ(text_of(by_key(card, "terminal-detail")), "Off");
  EXPECT_NE(find_key(card, "terminal-connection-z"), nullptr);
  const El& toggle = by_key(card, "terminal-toggle");
  EXPECT_EQ(toggle.visual.background, pal(5));
  EXPECT_EQ(toggle.props.get()->checked, 0);
  El empty = *terminal_card(with_terminal(Terminal{}));
  EXPECT_EQ(empty.style.padding_bottom, 0);
}

AppState with_browser(Browser b) {
  Status st = make_status(StatusState::Connected);
  st.browser = std::move(b);
  return connected_state(st);
}

// Sets the state and the installed list alone. The switch, tabs, connected browsers and error keep
// their defaults until a test fills them in.
Browser browser(BrowserState state, std::vector<InstalledBrowser> installed) {
  Browser b;
  b.state = state;
  b.installed = std::move(installed);
  return b;
}

// While set-up isn't finished, the state decides the whole card and there is no on/off toggle. The
// picker needs both a state in which a browser can still be chosen, ExtensionMissing or Unpaired,
// and at least two installed: ExtensionMissing shows none with one browser and shows it with two,
// while Waiting has three and shows none. The permissions note belongs to ExtensionMissing alone.
TEST(BrowserCard, SetUpLayoutByState) {
  struct Case {
    BrowserState state;
    size_t installed;
    const char* detail;
    bool dot;
    std::optional<std::string> message;
    std::optional<std::string> button;
    bool picker;
    bool note;
  };
  const Case cases[] = {
      {BrowserState::Unsupported, 0, "Not available on this computer", false,
       "This computer has no Chrome-family browser.", std::nullopt, false, false},
      {BrowserState::Installing, 2, "Installing…", true, std::nullopt, std::nullopt, false, false},
      {BrowserState::ExtensionMissing, 1, "Add the extension to Chrome", false, std::nullopt, "Install in Chrome", false,
       true},
      {BrowserState::ExtensionMissing, 2, "Add the extension to Chrome", false, std::nullopt, "Install in Chrome", true,
       true},
      {BrowserState::Unpaired, 3, "Zadevid the extension", false, std::nullopt, "Zadevid", true, false},
      {BrowserState::Waiting, 3, "Finish in Chrome…", true, std::nullopt, "Open again", false, false},
      {BrowserState::Incompatible, 3, "Update Vantorell to keep using it", false, std::nullopt, "Update", false, false},
      {BrowserState::Conflict, 3, "Paired with another program", false, std::nullopt, "Use Vantorell's", false, false},
      {BrowserState::Failed, 3, "Setup didn't finish", false, "Setup didn't finish.", "Try again", false, false},
      {BrowserState::Unknown, 3, "Update Vantorell to set it up", false, std::nullopt, "Update", false, false},
  };
  const std::vector<InstalledBrowser> all = {{"Google Chrome", false}, {"Arc", false}, {"Brave", false}};
  for (const Case& c : cases) {
    // Takes the first `installed` entries of the list, so that number must not exceed the three it
    // holds.
    Browser b = browser(c.state, std::vector<InstalledBrowser>(all.begin(), all.begin() + c.installed));
    El card = *browser_card(with_browser(b));
    SCOPED_TRACE(c.detail);
    EXPECT_EQ(text_of(by_key(card, "browser-detail")), c.detail);
    const El& detail_line = by_key(card, "browser").children[1].children[1];
    // The dot is an extra child in front of the detail text, so its presence shows as a count of
    // two.
    EXPECT_EQ(detail_line.children.size(), c.dot ? 2u : 1u);
    const El* message = find_key(card, "browser-message");
    EXPECT_EQ(message ? std::optional(text_of(*message)) : std::nullopt, c.message);
    const El* button = find_key(card, "browser-step");
    EXPECT_EQ(button ? std::optional(label_of(*button)) : std::nullopt, c.button);
    EXPECT_EQ(find_key(card, "browser-picker") != nullptr, c.picker);
    EXPECT_EQ(find_key(card, "browser-permissions") != nullptr, c.note);
    EXPECT_EQ(find_key(card, "browser-toggle"), nullptr);
    // Message, button and note share one block under the header, so the card has two children if
    // any of them is there. The picker needn't be counted, since it appears only in cases that
    // also have a button.
    EXPECT_EQ(card.children.size(), c.message || c.button || c.note ? 2u : 1u);
  }
}

TEST(BrowserCard, FailureMessageIsAWarningAndTheDaemonsWordsWin) {
  Browser failed = browser(BrowserState::Failed, {});
  // The daemon's own error replaces the stock sentence "Setup didn't finish." seen in the table
  // above. A failure is coloured as a warning, while the Unsupported message below keeps the muted
  // colour.
  failed.error = "The browser relay download didn't match its checksum.";
  El card = *browser_card(with_browser(failed));
  const El& message = by_key(card, "browser-message");
  EXPECT_EQ(text_of(message), "The browser relay download didn't match its checksum.");
  EXPECT_EQ(text_color(message), pal(14));
  El unsupported = *browser_card(with_browser(browser(BrowserState::Unsupported, {})));
  EXPECT_EQ(text_color(by_key(unsupported, "browser-message")), pal(8));
}

TEST(BrowserCard, PickerNamesTheBrowserTheSetUpWillUse) {
  // The flag marks Arc as the default. The remembered choice, Edge, isn't installed, so the card
  // falls back to Arc; once the choice is Brave, which is installed, it outranks the flag.
  Browser b = browser(BrowserState::Unpaired, {{"Google Chrome", false}, {"Arc", true}, {"Brave", false}});
  AppState s = with_browser(b);
  s.chosen_browser = "Edge";
  El card = *browser_card(s);
  EXPECT_EQ(label_of(by_key(card, "browser-picker")), "Set up in Arc. Choose another browser");
  s.chosen_browser = "Brave";
  EXPECT_EQ(label_of(by_key(*browser_card(s), "browser-picker")), "Set up in Brave. Choose another browser");
  press(*browser_card(s), "browser-step", s);
  // The command names the same browser as the picker's label. If the two were worked out
  // differently, the user would read one name and set up another.
  EXPECT_EQ(s.browser_commands, std::vector<BrowserCommand>{BrowserCommand{BrowserCommand::Setup{"Brave"}}});
  // The set-up step pressed just before leaves the card busy, and the picker must still open. Only
  // the step itself is blocked, as the next build shows.
  press(*browser_card(s), "browser-picker", s);
  EXPECT_EQ(s.overlay, static_cast<uint8_t>(Overlay::BrowserPicker));

  El busy = *browser_card(s);
  const El& step = by_key(busy, "browser-step");
  EXPECT_FALSE(pressable(step));
  EXPECT_FALSE(focusable(step));
  EXPECT_EQ(text_color(step.children[0]), pal(8));
}

// The text grows in parts: on or off, then the connected browsers, then the number of tabs with
// its singular. With no browser connected the tab count is dropped too: the last check still has
// two tabs and reads "On, no browser connected".
TEST(BrowserCard, ReadyDetailTemplates) {
  Browser b = browser(BrowserState::Ready, {});
  EXPECT_EQ(browser_ready_detail(b), "Off");
  b.browsers = {{"1", "A"}, {"2", "B"}};
  EXPECT_EQ(browser_ready_detail(b), "Off · A, B");
  b.enabled = true;
  EXPECT_EQ(browser_ready_detail(b), "On · A, B");
  b.tabs.resize(1);
  EXPECT_EQ(browser_ready_detail(b), "On · A, B · 1 tab");
  b.tabs.resize(2);
  EXPECT_EQ(browser_ready_detail(b), "On · A, B · 2 tabs");
  b.browsers.clear();
  EXPECT_EQ(browser_ready_detail(b), "On, no browser connected");
}

TEST(BrowserCard, TabRowsOnlyWhileOnWithWaitingTabsTinted) {
  Browser b = browser(BrowserState::Ready, {});
  b.tabs = {{"7", "Scout", "https://x.test/login", "", "Sign in, then hand the tab back."},
            {"9", std::nullopt, "https://y.test/", "News", std::nullopt}};
  // Tabs are in the record, but with the browser switched off no rows are drawn and the card has
  // no bottom padding.
  AppState off = with_browser(b);
  El off_card = *browser_card(off);
  EXPECT_EQ(find_key(off_card, "browser-tab-7"), nullptr);
  EXPECT_EQ(off_card.style.padding_bottom, 0);

  // Changing `b` doesn't touch the first state, since with_browser took its own copy. The card has
  // to be built from a new one.
  b.enabled = true;
  AppState s = with_browser(b);
  El card = *browser_card(s);
  EXPECT_EQ(card.style.padding_bottom, 6);
  // A tab with a message is waiting for the user: the message ends the label, fills the tooltip
  // and gives the row a tint of the same colour as its dot.
  const El& waiting = by_key(card, "browser-tab-7");
  EXPECT_EQ(label_of(waiting), "Scout: https://x.test/login. Waiting on you: Sign in, then hand the tab back.");
  EXPECT_TRUE(has_text(waiting, "Scout · https://x.test/login"));
  EXPECT_EQ(waiting.visual.background, pal(14, 0.12f));
  EXPECT_EQ(waiting.children[0].visual.background, pal(14));
  EXPECT_EQ(*waiting.props.get()->tooltip, "Sign in, then hand the tab back.");
  // This tab has no name in its second field, so the label begins "Lent by you", followed by the
  // page's title. Having no message, it gets a different dot colour.
  const El& plain = by_key(card, "browser-tab-9");
  EXPECT_EQ(label_of(plain), "Lent by you: News");
  EXPECT_EQ(plain.children[0].visual.background, pal(13));
  press(card, "browser-close-9", s);
  EXPECT_EQ(s.browser_commands, std::vector<BrowserCommand>{BrowserCommand{BrowserCommand::CloseTab{"9"}}});
  press(card, "browser-toggle", s);
  EXPECT_TRUE(s.browser_busy);
  // Checked on a newly built card, as the one just pressed still shows the toggle as it was before
  // the press.
  EXPECT_FALSE(pressable(by_key(*browser_card(s), "browser-toggle")));
}

}  // namespace
}  // namespace vantorell_test::view_access_test
