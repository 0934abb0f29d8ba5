/*
 * Checks the ownership rules of TComponent: an owner frees its owned components, and theirs in
 * turn, while a component freed on its own first leaves its owner's list. Names are compared
 * without regard to case, must be unique among one owner's components, and may be set again on the
 * same component. InsertComponent moves a component between owners, the property table offers Name
 * and Tag with typed accessors, and Assign between components throws EConvertError naming both
 * classes.
 */
#include "common/component.h"

#include <gtest/gtest.h>

namespace zonte {
namespace {

// Counts destructions so that ownership can be checked without leaks tools.
class Probe : public TComponent {
 public:
  Probe(TComponent* owner, int* destroyed) : TComponent(owner), destroyed_(destroyed) {}
  // Each destruction adds one to the counter the test owns.
  ~Probe() override { ++*destroyed_; }

 private:
  // Points at the test's counter, which must outlive the probe.
  int* destroyed_;
};

TEST(ComponentTest, OwnerFreesOwnedComponentsAndChildrenLeaveTheirOwner) {
  int destroyed = 0;
  auto* owner = new TComponent(nullptr);
  auto* a = new Probe(owner, &destroyed);
  auto* b = new Probe(owner, &destroyed);
  new Probe(b, &destroyed);  // a grandchild, freed through b
  a->SetName("First");
  EXPECT_EQ(owner->ComponentCount(), 2);
  delete a;  // leaves its owner's list
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->Component(0), b);
  delete owner;
  // Three probes were destroyed: a, b and the grandchild; the owner itself is a plain TComponent
  // and is not counted.
  EXPECT_EQ(destroyed, 3);
}

TEST(ComponentTest, NamesAreFoundWithoutRegardToCaseAndMustBeUnique) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("edtItem");
  EXPECT_EQ(owner.FindComponent("EDTITEM"), a);
  // b has the empty name, yet a search for the empty name finds nothing.
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  EXPECT_EQ(owner.FindComponent("other"), nullptr);
  EXPECT_THROW(b->SetName("EdtItem"), EComponentError);
  // The failed rename leaves the old name in place.
  EXPECT_EQ(b->Name(), "");
  b->SetName("edtVars");
  a->SetName("EDTITEM");  // renaming itself is no clash
  EXPECT_EQ(a->Name(), "EDTITEM");
}

TEST(ComponentTest, InsertMovesOwnership) {
  TComponent first(nullptr), second(nullptr);
  auto* c = new TComponent(&first);
  second.InsertComponent(c);
  EXPECT_EQ(c->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 0);
  EXPECT_EQ(second.ComponentCount(), 1);
}

TEST(ComponentTest, PropertyTableStartsWithNameAndTag) {
  TComponent c(nullptr);
  const PropertyTable& table = c.Properties();
  ASSERT_EQ(table.size(), 2u);
  const PropertyInfo* name = c.FindProperty("NAME");
  const PropertyInfo* tag = c.FindProperty("tag");
  ASSERT_TRUE(name && tag);
  EXPECT_EQ(name->TypeKind(), TTypeKind::tkLString);
  EXPECT_EQ(tag->TypeKind(), TTypeKind::tkInteger);
  name->setString(c, "Holder");
  // 9999 makes the round trip through the property's ordinal accessors.
  tag->setOrdinal(c, 9999);
  EXPECT_EQ(c.Name(), "Holder");
  EXPECT_EQ(tag->getOrdinal(c), 9999);
  EXPECT_EQ(c.FindProperty("Caption"), nullptr);
}

TEST(ComponentTest, AssignBetweenUnrelatedObjectsFailsWithClassNames) {
  TComponent a(nullptr), b(nullptr);
  try {
    // Two objects of the same class still fail, and the message names both classes.
    a.Assign(&b);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TComponent to a TComponent");
  }
  try {
    a.Assign(nullptr);
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TComponent");
  }
}

}  // namespace
}  // namespace zonte
