// Layouts and ownership of BSTRs, variants and one-dimensional arrays.
#include <gtest/gtest.h>

#include <cstring>

#include "ole/variant.h"
#include "platform/calling_convention.h"

namespace zonte::ole {
namespace {

// The prefix sits in the four bytes just before the returned pointer and counts bytes, so three
// UTF-16 characters give 6. The embedded zero at index 1 survives because the length, not a
// terminator, bounds the text.
TEST(Bstr, HasTheLengthPrefixAndTerminator) {
  const char16_t text[] = {u'a', 0, u'b'};
  Bstr b = SysAllocStringLen(text, 3);
  uint32_t prefix;
  // The prefix is read with memcpy because it lies outside the characters the Bstr pointer
  // addresses.
  std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, 4);
  EXPECT_EQ(prefix, 6u);  // bytes, not characters
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(b[1], 0);
  // One terminator follows the counted characters, so index 3 is readable and zero for a length of
  // 3.
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
  // A null Bstr counts as empty for the length, and freeing it is accepted.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // With a null source the buffer still gets the requested length, and its characters read as
  // zero.
  Bstr zeroed = SysAllocStringLen(nullptr, 2);
  EXPECT_EQ(zeroed[0], 0);
  EXPECT_EQ(zeroed[1], 0);
  SysFreeString(zeroed);
}

TEST(Variant, CopiesOwnTheirTextAndMovesLeaveEmpty) {
  Variant a = Variant::FromWide(u"hello");
  // A copy allocates its own string: the pointer differs while the text stays equal.
  Variant b = a;
  ASSERT_EQ(b.vt, kVtBstr);
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(std::u16string(b.bstrVal, SysStringLen(b.bstrVal)), u"hello");

  // A move leaves the source empty, so only c owns and later frees the string.
  Variant c = std::move(a);
  EXPECT_EQ(a.vt, kVtEmpty);
  EXPECT_EQ(c.vt, kVtBstr);
  // Copy assignment allocates a fresh string again, so c and b stay independent.
  c = b;  // replaces and frees the old string
  EXPECT_NE(c.bstrVal, b.bstrVal);
  b = std::move(c);
  EXPECT_EQ(c.vt, kVtEmpty);

  // 8-bit strings of type kVtString are also duplicated on copy, including a byte above 0x7F.
  Variant ansi = Variant::FromAnsi("x\xE4");
  Variant ansiCopy(ansi);
  ASSERT_EQ(ansiCopy.vt, kVtString);
  EXPECT_NE(ansiCopy.pszVal, ansi.pszVal);
  EXPECT_STREQ(ansiCopy.pszVal, "x\xE4");
}

// Clearing a by-reference variant resets only the referencing variant; the Variant it points at
// keeps its string.
TEST(Variant, ClearFreesOwnedValuesButNotReferences) {
  Variant target = Variant::FromWide(u"kept");
  RawVariant ref;
  // RawVariant has no destructor, so it is initialised by hand here and cleared explicitly below.
  VariantInit(ref);
  ref.vt = kVtVariant | kVtByRef;
  ref.byref = &target;
  VariantClear(ref);
  EXPECT_EQ(ref.vt, kVtEmpty);
  EXPECT_EQ(std::u16string(target.bstrVal), u"kept");
}

// FromBool stores -1 for true and 0 for false. FromInteger writes the field that belongs to the
// given type, so -1 for kVtUI8 wraps to UINT64_MAX. A non-integer type such as kVtR8 throws
// invalid_argument.
TEST(Variant, FactoriesSetTypeAndPayload) {
  EXPECT_EQ(Variant::Null().vt, kVtNull);
  EXPECT_EQ(Variant::FromBool(true).boolVal, -1);
  EXPECT_EQ(Variant::FromBool(false).boolVal, 0);
  EXPECT_EQ(Variant::FromCurrency(125000).cyVal, 125000);
  EXPECT_EQ(Variant::FromInteger(kVtUI1, 200).bVal, 200);
  EXPECT_EQ(Variant::FromInteger(kVtI2, -5).iVal, -5);
  EXPECT_EQ(Variant::FromInteger(kVtUI8, -1).ullVal, UINT64_MAX);
  EXPECT_THROW(Variant::FromInteger(kVtR8, 1), std::invalid_argument);
}

// An object with IUnknown's method table (standard call on i386) that counts.
struct CountedObject {
  using Method = uint32_t(ZONTE_STDCALL*)(CountedObject*);
  static uint32_t ZONTE_STDCALL QueryInterface(CountedObject*) { return 0x80004002; }
  // AddRef and Release only move count and return its new value; nothing is freed at zero, so the
  // test can still read count afterwards.
  static uint32_t ZONTE_STDCALL AddRef(CountedObject* self) { return ++self->count; }
  static uint32_t ZONTE_STDCALL Release(CountedObject* self) { return --self->count; }
  // The slots follow IUnknown's order, and table is the first member, so a pointer to the object
  // also serves as a pointer to its method-table pointer.
  static constexpr Method kTable[] = {&QueryInterface, &AddRef, &Release};
  const Method* table = kTable;
  uint32_t count = 1;
};

// Trace: v holds 1, copying v makes 2, storing into the array by hand makes 3, and copying the
// holder adds 1 for the copied element, giving 4. Leaving the scope releases all four, leaving 0.
TEST(Variant, InterfacesAreCountedByCopiesAndReleasedByClear) {
  CountedObject object;
  {
    Variant v;
    v.vt = kVtUnknown;
    v.byref = &object;
    object.count = 1;  // the reference v holds
    Variant copy(v);
    EXPECT_EQ(object.count, 2u);
    // Slot 0 stays null; the count rising by one for the array copy shows that null elements are
    // skipped.
    SafeArray* array = SafeArrayCreateVector(kVtDispatch, 0, 2);
    static_cast<void**>(array->pvData)[1] = &object;
    // Writing through pvData calls no AddRef, so the array's own reference is counted by hand.
    ++object.count;
    Variant holder;
    holder.vt = kVtArray | kVtDispatch;
    holder.parray = array;
    Variant arrayCopy(holder);
    EXPECT_EQ(object.count, 4u);
  }
  EXPECT_EQ(object.count, 0u);
}

// cbElements of 4 means each string slot holds a 4-byte pointer; the lower bound of 1 set here
// must survive the copy.
TEST(SafeArray, VectorOfTextCopiesDeeplyAndKnowsItsType) {
  SafeArray* array = SafeArrayCreateVector(kVtBstr, 1, 2);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->cDims, 1);
  EXPECT_EQ(array->cbElements, 4u);
  EXPECT_EQ(array->rgsabound[0].cElements, 2u);
  EXPECT_EQ(array->rgsabound[0].lLbound, 1);
  auto* items = static_cast<Bstr*>(array->pvData);
  EXPECT_EQ(items[0], nullptr);  // elements start zeroed
  items[0] = SysAllocString(u"one");
  items[1] = SysAllocString(u"two");
  // The array's own element type wins over the kVtVariant that the variant's type offers as a
  // fallback.
  EXPECT_EQ(SafeArrayElementType(array, kVtArray | kVtVariant), kVtBstr);

  Variant v;
  v.vt = kVtArray | kVtBstr;
  v.parray = array;
  // Copying the holder makes a new array with new strings and the same bounds; both v and copy
  // then free their own array at scope end.
  Variant copy(v);
  ASSERT_NE(copy.parray, array);
  auto* copied = static_cast<Bstr*>(copy.parray->pvData);
  EXPECT_NE(copied[0], items[0]);
  EXPECT_EQ(std::u16string(copied[1]), u"two");
  EXPECT_EQ(copy.parray->rgsabound[0].lLbound, 1);
}

TEST(SafeArray, VariantElementsAreClearedWithTheArray) {
  SafeArray* array = SafeArrayCreateVector(kVtVariant, 0, 3);
  auto* items = static_cast<RawVariant*>(array->pvData);
  // Each element is a whole 16-byte variant, and copying the array copies each element variant in
  // turn.
  EXPECT_EQ(array->cbElements, 16u);
  Variant text = Variant::FromWide(u"x");
  // The slots start zeroed, which reads as empty, so VariantCopy can write into them directly.
  VariantCopy(items[0], text);
  VariantCopy(items[1], Variant::FromDouble(1.5));
  Variant holder;
  holder.vt = kVtArray | kVtVariant;
  holder.parray = array;
  Variant copy(holder);
  auto* copied = static_cast<RawVariant*>(copy.parray->pvData);
  EXPECT_EQ(copied[0].vt, kVtBstr);
  EXPECT_NE(copied[0].bstrVal, items[0].bstrVal);
  EXPECT_EQ(copied[1].dblVal, 1.5);
  EXPECT_EQ(copied[2].vt, kVtEmpty);
  // Both arrays free their own strings when the holders go (ASan checks).
}

// A descriptor with no feature bits falls back to the element type in the variant's type. Each
// features value in the cases yields the type paired with it, whatever the variant says.
TEST(SafeArray, ElementTypeFallsBackToTheVariantsType) {
  SafeArray bare{};
  bare.cDims = 1;
  EXPECT_EQ(SafeArrayElementType(&bare, kVtArray | kVtI4), kVtI4);
  struct Case {
    uint16_t features;
    VarType type;
  };
  const Case cases[] = {
      {0x0100, kVtBstr}, {0x0800, kVtVariant}, {0x0240, kVtUnknown}, {0x0440, kVtDispatch}};
  for (const Case& c : cases) {
    bare.fFeatures = c.features;
    EXPECT_EQ(SafeArrayElementType(&bare, kVtArray | kVtI4), c.type) << c.features;
  }
}

// VariantCopyInd follows the pointer once. A by-reference double becomes a plain double holding
// the pointed-to value, and a by-reference string becomes a fresh copy, so freeing text afterwards
// leaves out intact.
TEST(VariantCopyInd, ResolvesOneLevelOfReference) {
  double d = 2.5;
  RawVariant ref;
  VariantInit(ref);
  ref.vt = kVtR8 | kVtByRef;
  ref.byref = &d;
  Variant out;
  VariantCopyInd(out, ref);
  EXPECT_EQ(out.vt, kVtR8);
  EXPECT_EQ(out.dblVal, 2.5);

  Bstr text = SysAllocString(u"abc");
  ref.vt = kVtBstr | kVtByRef;
  ref.byref = &text;
  VariantCopyInd(out, ref);
  EXPECT_EQ(out.vt, kVtBstr);
  EXPECT_NE(out.bstrVal, text);
  EXPECT_EQ(std::u16string(out.bstrVal), u"abc");
  SysFreeString(text);

  // A plain copy keeps the reference as it is.
  Variant shallow(ref);
  // The plain copy keeps the by-reference flag and the address of the variable text, and copies
  // nothing behind it.
  EXPECT_EQ(shallow.vt, kVtBstr | kVtByRef);
  EXPECT_EQ(shallow.byref, &text);
}

}  // namespace
}  // namespace zonte::ole
