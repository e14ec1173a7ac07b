/*
 * Exercises Buffer, a window of strings with a fixed number of slots in which a push into a full
 * window replaces the oldest element. The tests fill a window, push past its end or shift elements
 * off the front, then read it back through Get or the join calls. Several cases put the oldest
 * element in a slot other than the first, where index and slot number differ.
 */
#include "text/buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lexora::text {
namespace {

// The live elements, oldest first.
std::vector<std::string> Elements(const Buffer& b) {
  std::vector<std::string> out;
  for (int i = 0; i < b.Len(); ++i) out.emplace_back(b.Get(i));
  return out;
}

// Items beyond size push out the oldest, so Filled(3, a to e) holds c, d, e.
Buffer Filled(int size, std::initializer_list<const char*> items) {
  Buffer b(size);
  for (const char* s : items) b.Push(s);
  return b;
}

using Strings = std::vector<std::string>;

TEST(BufferTest, FullWindowDropsOldest) {
  Buffer b = Filled(5, {"a", "b", "c", "d", "e"});
  EXPECT_TRUE(b.Full());
  b.Push("f");
  EXPECT_TRUE(b.Full());
  EXPECT_EQ(b.Len(), 5);
  EXPECT_EQ(b.Get(0), "b");
  EXPECT_EQ(b.Get(4), "f");
  // Six pushes into five slots go round more than once: b to g drop out and h to l remain.
  for (const char* s : {"g", "h", "i", "j", "k", "l"}) b.Push(s);
  EXPECT_EQ(Elements(b), (Strings{"h", "i", "j", "k", "l"}));
}

TEST(BufferTest, Shift) {
  struct Row {
    int n;
    Strings left;
  };
  // A count of zero or less changes nothing, and one above the length, such as 7 for three
  // elements, just empties the window.
  for (const Row& row : std::vector<Row>{{0, {"a", "b", "c"}},
                                         {-1, {"a", "b", "c"}},
                                         {1, {"b", "c"}},
                                         {2, {"c"}},
                                         {3, {}},
                                         {7, {}}}) {
    Buffer b = Filled(5, {"a", "b", "c"});
    b.Shift(row.n);
    EXPECT_EQ(Elements(b), row.left) << "Shift(" << row.n << ")";
    EXPECT_EQ(b.Empty(), row.left.empty()) << "Shift(" << row.n << ")";
  }
}

TEST(BufferTest, ShiftAcrossTheWrap) {
  Buffer b = Filled(3, {"a", "b", "c", "d", "e"});  // slots: d e c, first = 2
  EXPECT_EQ(Elements(b), (Strings{"c", "d", "e"}));
  b.Shift(2);
  EXPECT_EQ(Elements(b), (Strings{"e"}));
  b.Push("f");
  b.Push("g");
  EXPECT_EQ(Elements(b), (Strings{"e", "f", "g"}));
  EXPECT_TRUE(b.Full());
}

TEST(BufferTest, EmptiedWindowRestartsAtSlotZero) {
  Buffer b = Filled(5, {"a", "b", "c", "d", "e", "f", "g"});
  // Seven pushes into five slots leave c as the oldest, in slot 2, so only a reset on emptying can
  // bring the next push to slot 0.
  b.Shift(5);
  EXPECT_TRUE(b.Empty());
  b.Push("x");
  EXPECT_EQ(Elements(b), (Strings{"x"}));
  // Slot 0 held "f" before (a b c d e f g wrote f into slot 0); the same slot
  // now holds x, and the other slots are untouched, as Get past Len shows.
  EXPECT_EQ(b.Get(1), "g");
}

TEST(BufferTest, JoinFirst) {
  struct Row {
    std::vector<const char*> items;
    int n;
    std::string want;
  };
  for (const Row& row : std::vector<Row>{
           {{"new", "york", "city", "hall"}, 3, "new_york_city"},
           {{"new", "york"}, 9, "new_york"},
           {{"new", "york"}, 1, "new"},
           {{"new", "york"}, 0, ""},
           {{"new", "york"}, -2, ""},
           {{}, 3, ""},
       }) {
    Buffer b(5);
    for (const char* s : row.items) b.Push(s);
    EXPECT_EQ(b.JoinFirst(row.n, "_"), row.want) << "n=" << row.n;
  }
  // The fourth push lands in slot 0, so the join has to run from slot 1 over the end and back to
  // the start.
  Buffer wrapped = Filled(3, {"a", "b", "c", "d"});
  EXPECT_EQ(wrapped.JoinFirst(3, " + "), "b + c + d");
  EXPECT_EQ(wrapped.Join("|"), "b|c|d");
}

TEST(BufferTest, JoinedStringOutlivesLaterCalls) {
  Buffer b = Filled(10, {"new", "york", "city"});
  std::string first = b.JoinFirst(2, "_");
  std::string second = b.JoinFirst(3, "-");
  b.Shift(1);
  b.Push("zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz");
  // The old content must be replaced, not appended to.
  std::string scratch = "stale";
  b.JoinFirst(2, "/", &scratch);
  EXPECT_EQ(first, "new_york");
  EXPECT_EQ(second, "new-york-city");
  EXPECT_EQ(scratch, "york/city");
}

TEST(BufferTest, ViewFromGetSurvivesShift) {
  Buffer b = Filled(5, {"alpha", "beta"});
  std::string_view oldest = b.Get(0);
  b.Shift(1);
  // Two of the five slots were used, so this push goes to a third and leaves the bytes behind the
  // view alone.
  b.Push("gamma");
  EXPECT_EQ(oldest, "alpha");
}

TEST(BufferTest, PushKeepsEveryLength) {
  // Lengths around the copy's size classes, into slots that held longer and
  // shorter strings before; and a full window pushing its own oldest element.
  Buffer b(2);
  std::string all = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (std::size_t n = 0; n <= all.size(); ++n) {
    // Each round pushes a prefix and a suffix of equal length, which replace both elements of the
    // round before: for n = 3 the window holds "abc" and "789".
    b.Push(all.substr(0, n));
    b.Push(all.substr(all.size() - n));
    EXPECT_EQ(b.Get(0), all.substr(0, n));
    EXPECT_EQ(b.Get(1), all.substr(all.size() - n));
  }
  for (std::size_t n : {1, 3, 5, 9, 20}) {
    Buffer full(1);
    full.Push(all.substr(0, n));
    // With a single slot, the pushed view points into the very slot being overwritten, so source
    // and destination are the same memory.
    full.Push(full.Get(0));
    EXPECT_EQ(full.Get(0), all.substr(0, n));
  }
}

}  // namespace
}  // namespace lexora::text
