// The writers when memory runs out: each allocation of a packet's values and
// text fails in turn (then every one from there on), in every format and
// form, on a fresh encoder and on one that has grown. Whatever fails, the
// text is the whole text or none (std::bad_alloc says so, for the value that
// could not be added and for the text), never one that lacks a value or is
// broken off, and once memory is back the same encoder gives exactly the
// reference text.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "common/errors.h"
#include "encoding/zonter.h"
#include "failing_allocations.h"
#include "test_values.h"

namespace zonte::encoding {
namespace {

using ole::Variant;
using testing::TFailingAllocations;

struct Named {
  std::string name;
  Variant value;
};

// A delimiter too long to be kept without an allocation of its own.
constexpr char kLongDelimiter[] = "<-the long delimiter->";

// Every kind of value, groups at two depths, and enough members at the top
// for the name index of later JSON packets.
std::vector<Named> Packet() {
  std::vector<Named> v;
  v.push_back({"T", Variant::FromDouble(21.5)});
  v.push_back({"pos/x", Variant::FromInt32(1)});
  v.push_back({"S", Variant::FromWide(u"He said \"hi\"/ok \u20AC")});
  v.push_back({"A", Variant::FromAnsi("caf\xE9 <&>")});
  v.push_back({"B", Variant::FromBool(true)});
  v.push_back({"D", testing::DateValue(2024, 1, 2, 3, 4, 5, 678)});
  v.push_back({"E", Variant()});
  v.push_back({"C", Variant::FromCurrency(123456)});
  v.push_back({"F", Variant::FromSingle(0.1f)});
  v.push_back({"I", Variant::FromInt64(int64_t{1} << 40)});
  v.push_back({"U", Variant::FromUInt64(UINT64_MAX)});
  v.push_back({"grp/a/b", Variant::FromInt32(2)});
  v.push_back({"pos/y", Variant::FromDouble(-2.5)});
  for (int i = 0; i < 8; ++i) v.push_back({"m" + std::to_string(i), Variant::FromInt32(i)});
  v.push_back({"grp/c", Variant::FromAnsi(std::string(300, 'x'))});  // past the buffers' first size
  v.push_back({"R", testing::DoubleArray({1.5, 2})});
  v.push_back({"g" + std::string(kLongDelimiter) + "h", Variant::FromInt32(3)});
  return v;
}

// The packet's values added, each one that failed for memory noted in lost
// (made long enough beforehand, so that noting allocates nothing).
void AddPacketNoting(TZonter& zonter, const std::vector<Named>& packet, std::vector<size_t>& lost) {
  for (size_t i = 0; i < packet.size(); ++i) {
    try {
      zonter.AddValue(packet[i].name, packet[i].value);
    } catch (const std::bad_alloc&) {
      lost.push_back(i);
    } catch (const EConvertError&) {
      // a value no member can hold (the array), as without the failures
    }
  }
}

std::vector<size_t> AddPacket(TZonter& zonter, const std::vector<Named>& packet) {
  std::vector<size_t> lost;
  lost.reserve(packet.size());
  AddPacketNoting(zonter, packet, lost);
  return lost;
}

TEST(WritersWhenMemoryFails, EveryAllocationInTurn) {
  const std::vector<Named> packet = Packet();
  for (TOutputFormat kind : {kZonterJson, kZonterXmlRpc, kZonterCsv}) {
    for (const char* delimiter : {"/", kLongDelimiter}) {
      for (bool compact : {true, false}) {
        // The reference: the same encoder's texts without failures.
        std::string reference;
        {
          TZonter zonter(kind);
          zonter.PathDelimiter = delimiter;
          AddPacket(zonter, packet);
          zonter.Generate(compact);
          AddPacket(zonter, packet);
          reference = std::string(zonter.Generate(compact));
        }
        for (bool onlyOne : {true, false}) {
          for (bool grown : {false, true}) {
            long failed = 0;
            for (long k = 1;; ++k) {
              const std::string where = "format " + std::to_string(kind) +
                                        (compact ? " compact" : "") +
                                        (onlyOne ? " only" : " from") + " allocation " +
                                        std::to_string(k) + (grown ? ", grown encoder" : "");
              TZonter zonter(kind);
              zonter.PathDelimiter = delimiter;
              if (grown) {
                AddPacket(zonter, packet);
                zonter.Generate(compact);
              }
              std::string text;
              text.reserve(4 * reference.size());  // the copy needs no allocation
              bool written = false;
              std::vector<size_t> lost;
              lost.reserve(packet.size());
              TFailingAllocations::Arm(k, onlyOne);
              AddPacketNoting(zonter, packet, lost);
              try {
                text.assign(zonter.Generate(compact));
                written = true;
              } catch (const std::bad_alloc&) {
              }
              const long counted = TFailingAllocations::Disarm();
              if (written) {
                EXPECT_TRUE(lost.empty()) << where << ": a text without a value\n" << text;
                EXPECT_EQ(text, reference) << where;
              }
              // Memory is back: the same encoder gives the whole text again.
              AddPacket(zonter, packet);
              EXPECT_EQ(zonter.Generate(compact), reference) << where;
              if (counted < k) break;  // nothing failed: every allocation has had its turn
              ++failed;
            }
            EXPECT_GT(failed, 3) << "format " << kind;
          }
        }
      }
    }
  }
}

// A text whose escaped form would take more than the address space (a
// host's string of 768 M units, six bytes each at most) fails as memory
// that cannot be had, before a byte is read or written; its room counted in
// 32 bits would have wrapped around to a quarter of that.
TEST(WritersWhenMemoryFails, RoomBeyondTheAddressSpace) {
  const char16_t unit = u'x';
  const std::u16string_view huge(&unit, size_t{0x30000000});
  TlkJSONobject object;
  AddJsonString(object, "a", u"b");
  EXPECT_THROW(AddJsonString(object, "s", huge), std::bad_alloc);
  TRpcStruct target;
  EXPECT_THROW(AddRpcString(target, "s", huge), std::bad_alloc);
  // Both are as they were.
  TTextBuffer text;
  object.WriteCompact(text);
  EXPECT_EQ(text.View(), R"({"a":"b"})");
  EXPECT_EQ(target.Count(), 0);
  EXPECT_THROW(TTextBuffer::RoomFor(1, 1, ~size_t{0}), std::bad_alloc);
}

}  // namespace
}  // namespace zonte::encoding
