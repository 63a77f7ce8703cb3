// The tray's two objects as a desktop host reads them over the bus: the status-notifier item
// (properties, the icon's bytes, activation with its token) and the menu (layout, properties,
// events), and the errors that bad calls get.
#include <gtest/gtest.h>

#include "zarn/src/tray/menu_object.h"
#include "zarn/tests/tray_fixture.h"

namespace zarn::tray_objects_test {
namespace {

using namespace zarn::testing;

// Compares the whole GetAll reply as text, so an extra property fails the test just as a missing
// or changed one does. The icon and the tooltip show there only as signatures and are fetched
// again below to check their content.
TEST(TrayItem, PropertiesAsAHostReadsThem) {
  TrayOnBus t;
  ASSERT_TRUE(t.host);
  auto& item = *t.host->item;
  auto all = t.host->get_all(item, kItemIface);
  std::map<std::string, std::string> texts;
  for (const auto& [name, value] : all) texts[name] = value_text(value);
  const std::map<std::string, std::string> want = {
      {"Category", "ApplicationStatus"}, {"Id", "com.vantorell.machine"}, {"Title", "Vantorell Zadevid"},
      {"Status", "Active"},              {"WindowId", "i:0"},             {"IconName", ""},
      {"IconPixmap", "<a(iiay)>"},       {"ToolTip", "<(sa(iiay)ss)>"},   {"ItemIsMenu", "false"},
      {"Menu", "o:/MenuBar"}};
  EXPECT_EQ(texts, want) << "exactly the ten properties";

  // Each pixel goes out as alpha, red, green, blue.
  using Pixmap = sdbus::Struct<int32_t, int32_t, std::vector<uint8_t>>;
  auto pixmaps = t.host->get(item, kItemIface, "IconPixmap").get<std::vector<Pixmap>>();
  ASSERT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps[0].get<0>(), 2);
  EXPECT_EQ(pixmaps[0].get<1>(), 1);
  // Red {255, 0, 0, 255} becomes {255, 255, 0, 0} and blue {0, 0, 255, 128} becomes {128, 0, 0,
  // 255}. Alpha moves to the front and the colours are not scaled by it: blue stays 255 at half
  // opacity.
  EXPECT_EQ(pixmaps[0].get<2>(), (std::vector<uint8_t>{255, 255, 0, 0, 128, 0, 0, 255}));

  using ToolTip = sdbus::Struct<std::string, std::vector<Pixmap>, std::string, std::string>;
  auto tip = t.host->get(item, kItemIface, "ToolTip").get<ToolTip>();
  // The spec's tooltip travels in the third field; the other three stay empty.
  EXPECT_EQ(tip.get<0>(), "");
  EXPECT_TRUE(tip.get<1>().empty());
  EXPECT_EQ(tip.get<2>(), "Connected");
  EXPECT_EQ(tip.get<3>(), "");

  const std::string unknown = "org.freedesktop.DBus.Error.UnknownProperty";
  // Names are matched by case, so "id" is unknown although "Id" exists.
  for (const char* name : {"id", "AttentionIconName", "IconThemePath"})
    EXPECT_EQ(error_name([&] { t.host->get(item, kItemIface, name); }), unknown) << name;
  // Nothing is writable: a listed property is read-only, any other is unknown.
  auto set = [&](const char* name) {
    item.callMethod("Set").onInterface(kPropsIface).withArguments(std::string(kItemIface), std::string(name),
                                                                  sdbus::Variant(std::string("Passive")));
  };
  EXPECT_EQ(error_name([&] { set("Status"); }), "org.freedesktop.DBus.Error.PropertyReadOnly");
  EXPECT_EQ(error_name([&] { set("Nope"); }), unknown);
  // Reading the value back shows that the refused Set changed nothing.
  EXPECT_EQ(value_text(t.host->get(item, kItemIface, "Status")), "Active");
}

// The tray holds at most one waiting token. A newer token replaces it, the next valid Activate
// uses it up, and other calls leave it alone.
TEST(TrayItem, ActivationCarriesTheTokenProvidedBeforeItOnce) {
  TrayOnBus t;
  ASSERT_TRUE(t.host);
  auto& item = *t.host->item;
  auto activate = [&] { item.callMethod("Activate").onInterface(kItemIface).withArguments(int32_t{10}, int32_t{20}); };
  auto provide = [&](const std::string& token) {
    item.callMethod("ProvideXdgActivationToken").onInterface(kItemIface).withArguments(token);
  };
  // Calls the host makes that must not touch the waiting token or call anything.
  auto idle_calls = [&] {
    item.callMethod("SecondaryActivate").onInterface(kItemIface).withArguments(int32_t{-5}, int32_t{7});
    item.callMethod("ContextMenu").onInterface(kItemIface).withArguments(int32_t{0}, int32_t{0});
    item.callMethod("Scroll").onInterface(kItemIface).withArguments(int32_t{120}, std::string("vertical"));
  };
  // Two unsigned integers where signed ones are expected. The refusal must come before the waiting
  // token is taken, or the next valid Activate would arrive without "new".
  auto bad_activate = [&] {
    auto call = item.createMethodCall(kItemIface, "Activate");
    call << uint32_t{1} << uint32_t{2};
    item.callMethod(call);
  };

  // The steps give five events: no token yet, then "first", then none because "first" is used up,
  // then "new", which replaced "old" and outlived the idle and refused calls, and last the empty
  // token.
  activate();
  provide("first");
  activate();
  activate();
  provide("old");
  provide("new");
  idle_calls();
  EXPECT_EQ(error_name(bad_activate), "org.freedesktop.DBus.Error.InvalidArgs");
  activate();
  provide("");
  activate();
  // No wait is needed: the tray runs the callback before it answers Activate, and each call above
  // waited for its answer.
  EXPECT_EQ(t.event_texts(),
            (std::vector<std::string>{"activate", "activate:first", "activate", "activate:new", "activate:"}))
      << "an empty token is still a token";

  EXPECT_EQ(error_name([&] {
              auto call = item.createMethodCall(kItemIface, "ProvideXdgActivationToken");
              call << int32_t{3};
              item.callMethod(call);
            }),
            "org.freedesktop.DBus.Error.InvalidArgs");
  EXPECT_EQ(error_name([&] { item.callMethod("Explode").onInterface(kItemIface); }),
            "org.freedesktop.DBus.Error.UnknownMethod");
}

TEST(TrayMenu, LayoutAndPropertiesByPosition) {
  TrayOnBus t;
  ASSERT_TRUE(t.host);
  // Default values are left out: Open is enabled and carries only its label, while Quit carries
  // enabled=false. Ids are positions counted from 1, below the root 0.
  const std::string root = "0{children-display=submenu}[1{label=Open}[] 2{type=separator}[] 3{enabled=false,label=Quit}[]]";
  struct Case {
    int32_t parent;
    int32_t depth;
    std::vector<std::string> names;
    std::string layout;
  };
  // The depth and the names never narrow the answer.
  const std::vector<Case> cases = {
      {0, -1, {}, root},         {0, 0, {"label"}, root}, {2, -1, {}, "2{type=separator}[]"},
      {3, 1, {}, "3{enabled=false,label=Quit}[]"},        {9, -1, {}, "9{}[]"},
      {-1, -1, {}, "-1{}[]"},
  };
  // An entry asked for as parent comes back alone. An id that is not in the menu, such as 9 or -1,
  // gets an empty node with that same id, not an error.
  for (const auto& c : cases) {
    auto [revision, layout] = t.host->layout(c.parent, c.depth, c.names);
    // Reading never moves the revision; it stays at its first value until the menu is replaced.
    EXPECT_EQ(revision, 1u);
    EXPECT_EQ(layout, c.layout) << c.parent << " " << c.depth;
  }

  using Pair = sdbus::Struct<int32_t, std::map<std::string, sdbus::Variant>>;
  // Asks for "label" alone each time, yet the expected texts also hold type, enabled and
  // children-display: the names do not filter here either.
  auto group = [&](std::vector<int32_t> ids) {
    std::vector<Pair> pairs;
    t.host->menu->callMethod("GetGroupProperties")
        .onInterface(kMenuIface)
        .withArguments(ids, std::vector<std::string>{"label"})
        .storeResultsTo(pairs);
    std::string out;
    for (const auto& p : pairs) out += std::to_string(p.get<0>()) + props_text(p.get<1>()) + " ";
    return out;
  };
  EXPECT_EQ(group({}), "1{label=Open} 2{type=separator} 3{enabled=false,label=Quit} ") << "every entry, not the root";
  // The answer follows the request: same order, the repeated 3 given twice, the unknown 7 with no
  // properties, and the root included because it was named.
  EXPECT_EQ(group({3, 0, 7, 3}), "3{enabled=false,label=Quit} 0{children-display=submenu} 7{} 3{enabled=false,label=Quit} ");

  // Gives the value's text, or the error's text if the call failed, so one table can hold both
  // outcomes.
  auto property = [&](int32_t id, const std::string& name) {
    std::string out;
    std::string failed = call_error([&] {
      sdbus::Variant v;
      t.host->menu->callMethod("GetProperty").onInterface(kMenuIface).withArguments(id, name).storeResultsTo(v);
      out = value_text(v);
    });
    return failed.empty() ? out : failed;
  };
  const std::string none = "org.freedesktop.DBus.Error.InvalidArgs: no such menu property";
  const std::vector<std::tuple<int32_t, std::string, std::string>> properties = {
      {1, "label", "Open"},   {3, "enabled", "false"}, {0, "children-display", "submenu"}, {2, "type", "separator"},
      {1, "enabled", none},   {2, "label", none},      {7, "label", none},                 {0, "label", none},
      {1, "Label", none},
  };
  // A property that the layout leaves out is an error here, not a default: "enabled" fails for
  // Open but gives false for Quit. An unknown id gets the same error as an unknown name, and
  // "Label" differs from "label".
  for (const auto& [id, name, want] : properties) EXPECT_EQ(property(id, name), want) << id << " " << name;

  // Starts as true so that the false checked below can only come from the reply.
  bool shown = true;
  t.host->menu->callMethod("AboutToShow").onInterface(kMenuIface).withArguments(int32_t{1}).storeResultsTo(shown);
  EXPECT_FALSE(shown);
  std::vector<int32_t> updates, missing;  // results are appended
  t.host->menu->callMethod("AboutToShowGroup")
      .onInterface(kMenuIface)
      .withArguments(std::vector<int32_t>{1, 2})
      .storeResultsTo(updates, missing);
  EXPECT_TRUE(updates.empty());
  EXPECT_TRUE(missing.empty());
}

TEST(TrayMenu, ObjectPropertiesAndRefusedCalls) {
  TrayOnBus t;
  ASSERT_TRUE(t.host);
  auto& menu = *t.host->menu;
  std::map<std::string, std::string> texts;
  for (const auto& [name, value] : t.host->get_all(menu, kMenuIface)) texts[name] = value_text(value);
  // The prefixes pin the types as well: Version is unsigned and IconThemePath is a list of
  // strings, here empty.
  EXPECT_EQ(texts, (std::map<std::string, std::string>{
                       {"IconThemePath", "as[]"}, {"Status", "normal"}, {"TextDirection", "ltr"}, {"Version", "u:3"}}));
  // The revision is not a property; a host gets it from GetLayout and LayoutUpdated.
  EXPECT_EQ(error_name([&] { t.host->get(menu, kMenuIface, "Revision"); }), "org.freedesktop.DBus.Error.UnknownProperty");
  EXPECT_EQ(error_name([&] {
              menu.callMethod("Set").onInterface(kPropsIface).withArguments(std::string(kMenuIface), std::string("Status"),
                                                                           sdbus::Variant(std::string("notice")));
            }),
            "org.freedesktop.DBus.Error.PropertyReadOnly");

  // Arguments of the wrong types are refused before anything runs.
  const std::string invalid = "org.freedesktop.DBus.Error.InvalidArgs";
  // Only the types are wrong: as signed integers the same zeros would be a valid request for the
  // root.
  EXPECT_EQ(error_name([&] {
              auto call = menu.createMethodCall(kMenuIface, "GetLayout");
              call << uint32_t{0} << uint32_t{0} << std::vector<std::string>{};
              menu.callMethod(call);
            }),
            invalid);
  // Two of the four arguments. Id 1 is the enabled Open, so if the tray acted on this call, the
  // check for no events below would fail.
  EXPECT_EQ(error_name([&] {
              auto call = menu.createMethodCall(kMenuIface, "Event");
              call << int32_t{1} << std::string("clicked");
              menu.callMethod(call);
            }),
            invalid);
  EXPECT_TRUE(t.events.items().empty());
  // Only our own paths answer.
  auto elsewhere = sdbus::createProxy(t.host->connection(), t.service, "/Elsewhere");
  // The arguments are valid, which leaves the path as the only reason for the refusal.
  EXPECT_EQ(error_name([&] {
              elsewhere->callMethod("GetLayout").onInterface(kMenuIface).withArguments(int32_t{0}, int32_t{-1},
                                                                                        std::vector<std::string>{});
            }),
            "org.freedesktop.DBus.Error.UnknownObject");
}

TEST(TrayMenu, OnlyAClickOnAnEnabledItemReachesTheApplication) {
  TrayOnBus t;
  ASSERT_TRUE(t.host);
  // Entry 3 is disabled, 2 is a separator, 0 is the root, and 4 and -1 are not in the menu. The
  // last three name the enabled Open but are not exactly "clicked".
  const std::vector<std::pair<int32_t, std::string>> ignored = {
      {3, "clicked"}, {2, "clicked"}, {0, "clicked"}, {4, "clicked"}, {-1, "clicked"}, {1, "opened"}, {1, "CLICKED"}, {1, "hovered"}};
  for (const auto& [id, event] : ignored) {
    // An ignored event still gets a normal reply. As a callback would have run before that reply,
    // the check for no events can follow at once.
    EXPECT_EQ(call_error([&] { t.host->menu_event(id, event); }), "") << id << " " << event;
    EXPECT_TRUE(t.events.items().empty()) << id << " " << event;
  }
  t.host->menu_event(1, "clicked");
  EXPECT_EQ(t.event_texts(), std::vector<std::string>{"menu:open"}) << "called before the reply";

  using Record = sdbus::Struct<int32_t, std::string, sdbus::Variant, uint32_t>;
  // The first and third records click Open; their data and their last field, "x" and 5, make no
  // difference. The disabled 3 and the unknown 9 are passed over without stopping the rest.
  std::vector<Record> events = {{1, "clicked", sdbus::Variant(std::string("x")), 0},
                                {3, "clicked", sdbus::Variant(int32_t{0}), 0},
                                {1, "clicked", sdbus::Variant(int32_t{0}), 5},
                                {9, "clicked", sdbus::Variant(int32_t{0}), 0}};
  std::vector<int32_t> errors;  // results are appended
  t.host->menu->callMethod("EventGroup").onInterface(kMenuIface).withArguments(events).storeResultsTo(errors);
  EXPECT_TRUE(errors.empty()) << "no id is reported back";
  // One click from the single Event above and two from the group.
  EXPECT_EQ(t.event_texts(), (std::vector<std::string>{"menu:open", "menu:open", "menu:open"}));
}

// Every array a caller sizes has its bound: at the bound the call is answered, one past it the
// call is refused with LimitsExceeded and nothing of it is acted on.
TEST(TrayMenu, EachArrayACallerSizesIsBounded) {
  TrayOnBus t;
  ASSERT_TRUE(t.host);
  auto& menu = *t.host->menu;
  using Record = sdbus::Struct<int32_t, std::string, sdbus::Variant, uint32_t>;
  auto names = [](size_t n) { return std::vector<std::string>(n, "label"); };
  // Each id is 1, a valid entry, so only the length of the list can cause a refusal.
  auto ids = [](size_t n) { return std::vector<int32_t>(n, 1); };
  struct Case {
    std::string method;
    size_t bound;
    // Writes the method's arguments with the array under test at the given length. Any other array
    // stays far below its own bound, so a refusal has one possible cause.
    std::function<void(sdbus::MethodCall&, size_t)> args;
    std::string refusal;
  };
  // The refusals spell out 64 and 1024 instead of using the constants, so a message that gives
  // another number fails.
  const std::string too_many = "org.freedesktop.DBus.Error.LimitsExceeded: a call may ";
  const std::vector<Case> cases = {
      {"GetLayout", kTrayMenuMaxPropertyNames, [&](sdbus::MethodCall& c, size_t n) { c << int32_t{0} << int32_t{-1} << names(n); },
       too_many + "name at most 64 menu properties"},
      {"GetGroupProperties", kTrayMenuGroupMaxIds, [&](sdbus::MethodCall& c, size_t n) { c << ids(n) << names(0); },
       too_many + "name at most 1024 menu ids"},
      {"GetGroupProperties", kTrayMenuMaxPropertyNames, [&](sdbus::MethodCall& c, size_t n) { c << ids(1) << names(n); },
       too_many + "name at most 64 menu properties"},
      {"AboutToShowGroup", kTrayMenuGroupMaxIds, [&](sdbus::MethodCall& c, size_t n) { c << ids(n); },
       too_many + "name at most 1024 menu ids"},
      {"EventGroup", kTrayMenuEventGroupMax,
       [&](sdbus::MethodCall& c, size_t n) { c << std::vector<Record>(n, Record{1, "clicked", sdbus::Variant(int32_t{0}), 0}); },
       too_many + "carry at most 64 menu events"},
  };
  for (const Case& c : cases) {
    // With a bound of 64, a call with 64 elements must succeed, which call_error shows as an empty
    // text, and one with 65 must fail with the exact refusal.
    for (size_t n : {c.bound, c.bound + 1}) {
      auto call = menu.createMethodCall(kMenuIface, c.method);
      c.args(call, n);
      EXPECT_EQ(call_error([&] { (void)menu.callMethod(call); }), n > c.bound ? c.refusal : "") << c.method << " " << n;
    }
  }
  // The bounded EventGroup acted on each of its clicks; the refused one on none.
  EXPECT_EQ(t.event_texts().size(), kTrayMenuEventGroupMax);
}

TEST(TrayMenu, AnEmptyMenuHasARootWithoutChildren) {
  // The braces pass an empty menu; without an argument the spec would get the three default
  // entries.
  TrayOnBus t(example_spec({}));
  ASSERT_TRUE(t.host);
  // The root keeps children-display even with nothing below it.
  EXPECT_EQ(t.host->layout(0).second, "0{children-display=submenu}[]");
  // An empty id list asks for every entry but not the root, so here the answer is empty.
  std::vector<sdbus::Struct<int32_t, std::map<std::string, sdbus::Variant>>> pairs;
  t.host->menu->callMethod("GetGroupProperties")
      .onInterface(kMenuIface)
      .withArguments(std::vector<int32_t>{}, std::vector<std::string>{})
      .storeResultsTo(pairs);
  EXPECT_TRUE(pairs.empty());
  // Id 1 is Open in the default menu but lies past the end of this one, so the click is answered
  // and ignored.
  t.host->menu_event(1, "clicked");
  EXPECT_TRUE(t.events.items().empty());
}

}  // namespace
}  // namespace zarn::tray_objects_test
