/*
 * Checks that a text field is recognised by the identity of its edit buffer and not by its place
 * in the element tree. The first test asks edit_identity_unreferenced directly, with hand-made
 * records and retained states. The others drive whole commits: form_view builds a field around a
 * copy of the buffer, the commit binds the live buffer's identity to it, and a drag stored in the
 * held pointer state is then followed through later commits. A drag therefore has to be set up
 * after a first commit, when the identity exists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "turn_fixture.h"
#include "zarn/src/edit/edit_owner.h"
#include "zarn/src/runtime/commit_drive.h"
#include "zarn/src/runtime/dispatch/move_focus.h"
#include "zarn/src/runtime/input/edit_identity.h"
#include "zarn/src/runtime/records/pointer_state.h"

namespace zarn::test::edit_identity_test {
namespace {

// Makes a record as a commit would leave it. With owned false the identity is still there but the
// owner is not, which is how a field on its way out looks.
ElementRecord field_record(std::string path, std::shared_ptr<const EditIdentity> id, bool owned = true) {
  ElementRecord r;
  r.key_path = std::move(path);
  EditState e;
  if (owned) e.owner = std::make_shared<EditOwner>();
  e.identity = std::move(id);
  r.set_edit_state(Box<EditState>(std::move(e)));
  return r;
}

// The answer is true only if the identity is alive and nothing holds it: no owned field among the
// elements and no retained state. The path plays no part, so "root/moved" counts as much as any
// other.
TEST(EditIdentity, AnIdentityIsUnreferencedOnlyWhileItsBufferLivesAndNoFieldIsBoundToIt) {
  const auto id = std::make_shared<const EditIdentity>();
  const auto other = std::make_shared<const EditIdentity>();
  struct Case {
    const char* what;
    std::vector<ElementRecord> elements;
    bool retained_holds;
    bool expected;
  };
  std::vector<Case> cases;
  cases.push_back({"no field at all", {}, false, true});
  {
    std::vector<ElementRecord> t;
    t.push_back(field_record("root/other", other));
    cases.push_back({"only another buffer's field", std::move(t), false, true});
  }
  {
    std::vector<ElementRecord> t;
    t.push_back(field_record("root/other", other));
    t.push_back(field_record("root/moved", id));
    cases.push_back({"a field under any path", std::move(t), false, false});
  }
  {
    // The identity matches, yet the record has no owner and so doesn't count as a binding.
    // Otherwise a leaving copy would keep the buffer referenced after its real field was gone.
    std::vector<ElementRecord> t;
    t.push_back(field_record("root/leaving", id, false));
    cases.push_back({"a copy that lost its owner (a leaving one)", std::move(t), false, true});
  }
  cases.push_back({"a row out of its list's window", {}, true, false});
  for (const Case& c : cases) {
    std::unordered_map<std::string, EditState> retained;
    // The retained map holds states of rows that have no element at the moment. Such a buffer must
    // still count as referenced, or scrolling its row away would look like removing the field.
    if (c.retained_holds) {
      EditState e;
      e.owner = std::make_shared<EditOwner>();
      e.identity = id;
      retained.emplace("root/list/7/field", std::move(e));
    }
    EXPECT_EQ(edit_identity_unreferenced(c.elements, retained, id), c.expected) << c.what;
  }

  // A weak pointer lets the test see the buffer die: inside the block the identity is alive and
  // unreferenced, after it the pointer has expired and the answer turns false. A pointer that was
  // never set behaves like an expired one.
  std::weak_ptr<const EditIdentity> gone;
  {
    const auto short_lived = std::make_shared<const EditIdentity>();
    gone = short_lived;
    EXPECT_TRUE(edit_identity_unreferenced({}, {}, gone)) << "still alive";
  }
  EXPECT_FALSE(edit_identity_unreferenced({}, {}, gone)) << "a buffer gone leaves nothing to let go of";
  EXPECT_FALSE(edit_identity_unreferenced({}, {}, std::weak_ptr<const EditIdentity>{}));
}

// A view that makes its field's owner anew at every build, in one of two slots or not at all.
struct Form {
  EditState note;
  bool second_slot = false;
  bool removed = false;
};

// The keys make the path: "root/a/field" or, with second_slot, "root/b/field". When removed is set
// the slot is still built and only the field is missing.
El form_view(Form& s) {
  El slot = keyed(sized(200, 40), s.second_slot ? "b" : "a");
  if (!s.removed) {
    El f = keyed(sized(200, 24), "field");
    EditState e = s.note;
    e.identity.reset();  // a copy made without it: the commit binds the live buffer's
    // The element holds a copy of the note. The owner is the way back from it to the live buffer
    // inside the form state.
    e.owner = edit_owner<Form>([](Form& f) { return &f.note; });
    f.props.mut().edit_state = Box<EditState>(std::move(e));
    slot = el_child(std::move(slot), std::move(f));
  }
  return keyed(el_child(sized(-1, -1), std::move(slot)), "root");
}

struct Driver : TurnDriver<Form> {
  Driver() : TurnDriver<Form>(form_view) {}
  // The tests change the form state directly, so the rebuild has to be requested by hand before
  // the commit is driven.
  void commit() {
    TurnEffects none;
    rt.rebuild_needed = true;
    commit_drive(rt, none);
  }
  // Finds the one field form_view can make, or null when it is removed. The pointer goes into the
  // build's element list, so fetch it again after a commit and don't keep it across one.
  const ElementRecord* field() const {
    for (const ElementRecord& r : rt.build.elements)
      if (r.edit_state()) return &r;
    return nullptr;
  }
};

TEST(EditIdentity, AFieldDragFollowsTheFieldsBufferAcrossRebuildsAndEndsWhenTheFieldIsRemoved) {
  Driver d;
  d.commit();
  const ElementRecord* f = d.field();
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->edit_state()->identity) << "the commit bound the field to its buffer";
  // Same pointer, not just equal content: the field and the form's note share one identity object.
  EXPECT_EQ(f->edit_state()->identity, d.state.note.identity);
  // A press in a field focuses it: the drag starts from there.
  move_focus(runtime_input_view(d.rt), f->key_path, false);
  HeldPointerState& held = d.rt.input.pointer.held;
  // Key and identity are copied out of the record, so the drag doesn't depend on that record
  // surviving the next commit.
  held.field_target = field_target::Field{f->key_path, f->edit_state()->identity};
  held.field_presses.push_back({f->key_path, FieldPressKind::Drag, 1});

  d.commit();  // the same field, a new owner
  ASSERT_TRUE(std::holds_alternative<field_target::Field>(held.field_target));
  EXPECT_EQ(std::get<field_target::Field>(held.field_target).key, "root/a/field");

  // Only the slot key changes. The identity is the same, so the target, the press and the focus
  // all have to be rewritten to the new path.
  d.state.second_slot = true;
  d.commit();  // the same buffer under another path
  ASSERT_TRUE(std::holds_alternative<field_target::Field>(held.field_target)) << "the drag goes on in the moved field";
  EXPECT_EQ(std::get<field_target::Field>(held.field_target).key, "root/b/field");
  EXPECT_EQ(held.field_presses[0].key, "root/b/field");
  EXPECT_EQ(held.field_presses[0].kind, FieldPressKind::Drag);
  const std::string* focused = focused_key(d.rt.input.focus);
  ASSERT_TRUE(focused);
  EXPECT_EQ(*focused, "root/b/field") << "focus went with the field";

  d.state.removed = true;
  d.commit();
  EXPECT_TRUE(std::holds_alternative<field_target::Lost>(held.field_target)) << "no field shows the buffer";
  // The press entry stays in the list with another kind, so a later release still finds it.
  EXPECT_EQ(held.field_presses[0].kind, FieldPressKind::CancelledDrag);
}

// Another buffer at the pressed field's path is another field: the drag does not carry over.
TEST(EditIdentity, AnotherBufferAtTheSamePathEndsTheDrag) {
  Driver d;
  d.commit();
  const ElementRecord* f = d.field();
  ASSERT_TRUE(f);
  HeldPointerState& held = d.rt.input.pointer.held;
  held.field_target = field_target::Field{f->key_path, f->edit_state()->identity};
  // The new buffer gets another identity while the path is still "root/a/field". A comparison of
  // paths alone would let the drag go on in the wrong buffer.
  d.state.note = EditState{};  // a buffer made afresh
  d.commit();
  EXPECT_TRUE(std::holds_alternative<field_target::Lost>(held.field_target));
}

}  // namespace
}  // namespace zarn::test::edit_identity_test
