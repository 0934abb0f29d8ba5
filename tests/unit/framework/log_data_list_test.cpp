// The log buffer: folding of repeated lines, the repeat suffix, the capacity,
// the hand-over to the host's buffer, and the line format.
#include "framework/log_data_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zonte {
namespace {

// Hands the whole log over into a 65536-byte buffer (1 << 16). It expects everything to fit, so
// copied must equal length, and it returns only the copied bytes. A successful hand-over also
// empties the log, which the callers rely on when they check Count afterwards.
std::string TakeAll(TLogDataList& log) {
  std::string buffer(1 << 16, '\0');
  auto result = log.HandOver(buffer.data(), static_cast<uint32_t>(buffer.size()));
  EXPECT_EQ(result.copied, result.length);
  return buffer.substr(0, result.copied);
}

// One folding scenario: the lines are added in this order, and the expected text is compared byte
// for byte.
struct FoldCase {
  const char* name;
  std::vector<std::string> lines;
  std::string expected;
};

TEST(LogDataList, FoldsRepeatedLinesIntoOneEntryWithTheTotal) {
  // Only consecutive, byte-identical lines fold. "A B A" stays three entries, and a single
  // differing byte or a change of letter case starts a new entry. Ten repeats give " x10", so the
  // total is not limited to one digit.
  const FoldCase cases[] = {
      {"single", {"A"}, "A\r\n"},
      {"three identical", {"A", "A", "A"}, "A x3\r\n"},
      {"A twice then B", {"A", "A", "B"}, "A x2\r\nB\r\n"},
      {"A B A", {"A", "B", "A"}, "A\r\nB\r\nA\r\n"},
      {"ten identical", std::vector<std::string>(10, "L"), "L x10\r\n"},
      {"differs in one byte", {"A\x03", "A\x02"}, "A\x03\r\nA\x02\r\n"},
      {"case counts", {"a", "A"}, "a\r\nA\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLogDataList log;
    for (const auto& line : c.lines) log.Add(line);
    // Text() only reads: the hand-over on the next line still receives the same text, and only the
    // hand-over leaves Count at zero.
    EXPECT_EQ(log.Text(), c.expected);
    EXPECT_EQ(TakeAll(log), c.expected);
    EXPECT_EQ(log.Count(), 0);
  }
}

TEST(LogDataList, SuffixIsWrittenIntoTheEntryOnceItIsClosed) {
  TLogDataList log;
  log.Add("A");
  log.Add("A");
  log.Add("B");
  // The " x2" is stored in the entry's own string, and no object is attached to the entry. Adding
  // "B" closes the run of "A", which is why its suffix is already there.
  auto list = log.ReadLocked();
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Strings(0), "A x2");
  EXPECT_EQ(list->Objects(0), nullptr);
  EXPECT_EQ(list->Strings(1), "B");
}

TEST(LogDataList, TooSmallBufferKeepsTheLinesAndALaterRepeatStartsAnew) {
  TLogDataList log;
  log.Add("line");
  log.Add("line");
  char small[4] = {'#', '#', '#', '#'};
  // When the buffer is smaller than the text, nothing is written and nothing is removed. length
  // still reports the full size needed: "line x2\r\n" is 9 bytes.
  auto first = log.HandOver(small, sizeof small);
  EXPECT_EQ(first.copied, 0u);
  EXPECT_EQ(first.length, std::string("line x2\r\n").size());
  EXPECT_EQ(std::string(small, 4), "####");  // nothing written

  // The earlier run does not become "x3". After the hand-over attempt, a further repeat starts a
  // new entry, as the expected text shows.
  log.Add("line");
  EXPECT_EQ(TakeAll(log), "line x2\r\nline\r\n");
}

TEST(LogDataList, ZeroCapacityDiscardsTheLines) {
  TLogDataList log;
  log.Add("x");
  // A zero capacity reports the length ("x\r\n" is 3 bytes) and copies nothing. Unlike the
  // too-small buffer above, it drops the buffered lines.
  auto result = log.HandOver(nullptr, 0);
  EXPECT_EQ(result.length, 3u);
  EXPECT_EQ(result.copied, 0u);
  EXPECT_EQ(log.Count(), 0);
}

TEST(LogDataList, EmptyBufferHandsOverNothing) {
  TLogDataList log;
  char buffer[8] = {};
  auto result = log.HandOver(buffer, sizeof buffer);
  EXPECT_EQ(result.length, 0u);
  EXPECT_EQ(result.copied, 0u);
}

TEST(LogDataList, ExactFitIsCopiedWithoutTerminator) {
  TLogDataList log;
  log.Add("abc");
  char buffer[6] = {'#', '#', '#', '#', '#', '#'};
  // "abc\r\n" is exactly 5 bytes, and 5 is given as the size. The sixth byte stays '#', so no
  // terminating zero is written.
  auto result = log.HandOver(buffer, 5);
  EXPECT_EQ(result.copied, 5u);
  EXPECT_EQ(std::string(buffer, 6), "abc\r\n#");
}

TEST(LogDataList, DropsTheOldestLinesBeyondCapacity) {
  // With room for 3 entries, adding "4" drops "1", the oldest entry.
  TLogDataList log(3);
  for (const char* line : {"1", "2", "3", "4"}) log.Add(line);
  EXPECT_EQ(log.Text(), "2\r\n3\r\n4\r\n");
  // A repeated line takes no further entry.
  log.Add("4");
  EXPECT_EQ(log.Text(), "2\r\n3\r\n4 x2\r\n");
}

TEST(LogDataList, FullCapacityOfDistinctLines) {
  TLogDataList log;
  // The default capacity is 51200 entries. Adding 0 through 51200 makes 51201 distinct lines, so
  // only "0" is dropped: index 0 holds "1" and the last index holds "51200".
  ASSERT_EQ(log.Capacity(), 51200);
  for (int i = 0; i <= 51200; ++i) log.Add(std::to_string(i));
  auto list = log.ReadLocked();
  ASSERT_EQ(list->Count(), 51200);
  EXPECT_EQ(list->Strings(0), "1");
  EXPECT_EQ(list->Strings(51199), "51200");
}

// Occurrences a handed-over text stands for: "x N" suffixes count N times.
int Occurrences(const std::string& text) {
  int total = 0;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The last " x" marks a suffix; lines without one count once. getline leaves the trailing
    // '\r', and stoi stops at it, so "A x3\r" counts 3.
    size_t suffix = line.rfind(" x");
    total += suffix == std::string::npos ? 1 : std::stoi(line.substr(suffix + 2));
  }
  return total;
}

TEST(LogDataList, WritersAndTheHostLoseNoLine) {
  TLogDataList log;
  // 4 writers times 300 lines means 1200 occurrences are expected in total. Because of i / 3, each
  // writer adds runs of three identical lines.
  constexpr int kWriters = 4, kLines = 300;
  std::atomic<bool> done{false};
  int taken = 0;
  std::thread host([&] {
    // The host's buffer is 1048576 bytes (1 << 20), so one hand-over takes everything buffered at
    // that moment.
    std::string buffer(1 << 20, '\0');
    while (!done) {
      auto result = log.HandOver(buffer.data(), static_cast<uint32_t>(buffer.size()));
      taken += Occurrences(buffer.substr(0, result.copied));
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      // Runs of identical lines, so that folding races with the hand-over too.
      for (int i = 0; i < kLines; ++i)
        log.Add("writer " + std::to_string(w) + " run " + std::to_string(i / 3));
    });
  for (auto& writer : writers) writer.join();
  // done is set only after every writer has joined. taken is read only after host.join(), so the
  // host thread's additions are seen.
  done = true;
  host.join();
  // Lines added after the host's last round are collected here, so the sum covers every line.
  taken += Occurrences(TakeAll(log));
  EXPECT_EQ(taken, kWriters * kLines);
}

TEST(FormatLogLine, LevelTitleMarkAndLineBreaks) {
  struct Case {
    int level;
    const char* title;
    const char* text;
    bool marked;
    std::string expected;
  };
  // In these cases the leading byte is the level plus one, and the marked case sets the high bit
  // (level 1 gives \x82). A non-empty title is followed by ". ". A CR LF pair becomes two blanks
  // and a lone CR or LF becomes one. An empty text still keeps the title part.
  const Case cases[] = {
      {2, "Zonte", "Data have been processed successfully", false,
       "\x03Zonte. Data have been processed successfully"},
      {0, "", "{PROCESS} boom", false, "\x01{PROCESS} boom"},
      {1, "T", "two\r\nlines\rand\nmore", false, "\x02T. two  lines and more"},
      {1, "", "x", true, std::string("\x82x")},
      {2, "Zonte", "", false, "\x03Zonte. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatLogLine(c.level, c.title, c.text, c.marked), c.expected);
  }
}

}  // namespace
}  // namespace zonte
