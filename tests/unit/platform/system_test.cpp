// Ticks, process facts, command lines, special folders and debugger output
// of the Linux stand-in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/platform.h"
#include "platform/registry.h"
#include "platform/stand_in.h"

namespace zonte::platform {
namespace {

class Ticks : public testing::Test {
 protected:
  // Tests may replace the tick source; restoring it keeps later tests on the real clock.
  void TearDown() override { stand_in::RestoreTicks(); }
};

TEST_F(Ticks, TheRealSourceIs64BitAndDoesNotGoBackwards) {
  EXPECT_TRUE(Has64BitTick());
  const uint64_t a = TickCount64();
  SleepMs(5);
  const uint64_t b = TickCount64();
  // Four rather than five allows one millisecond less than the sleep.
  EXPECT_GE(b, a + 4);
  // The 32-bit tick is the low half of the same clock.
  const uint64_t t64 = TickCount64();
  const uint32_t t32 = TickCount32();
  // t32 is read after t64, so the unsigned difference is the short time between the reads;
  // unsigned wrap keeps it small even if the low half rolls over in between.
  EXPECT_LE(t32 - static_cast<uint32_t>(t64), 50u);
}

TEST_F(Ticks, AnOverriddenSourceDrivesBothTicks) {
  // now is 2^32 + 5, so the 64-bit tick is that value and the 32-bit tick, its low half, is 5.
  std::atomic<uint64_t> now = (1ull << 32) + 5;
  stand_in::OverrideTicks(true, [&] { return now.load(); });
  EXPECT_TRUE(Has64BitTick());
  EXPECT_EQ(TickCount64(), (1ull << 32) + 5);
  EXPECT_EQ(TickCount32(), 5u);

  // Without GetTickCount64 the 64-bit call sees the 32-bit tick only, so the
  // wrap is visible to whoever counts it.
  stand_in::OverrideTicks(false, [&] { return now.load(); });
  EXPECT_FALSE(Has64BitTick());
  // With false, the 64-bit call returns only the low 32 bits, so 2^32 + 5 gives 5.
  EXPECT_EQ(TickCount64(), 5u);
  now = 0xFFFFFFF0u;
  // 0xFFFFFFF0 is below 2^32, so the low half is the whole value, sixteen ticks before the wrap.
  EXPECT_EQ(TickCount64(), 0xFFFFFFF0u);

  stand_in::RestoreTicks();
  EXPECT_TRUE(Has64BitTick());
  // The real clock is back, and it does not read the overridden value.
  EXPECT_NE(TickCount64(), 0xFFFFFFF0u);
}

TEST(Threads, IdsDifferBetweenThreads) {
  const uint32_t mine = CurrentThreadId();
  EXPECT_EQ(CurrentThreadId(), mine);
  // other starts equal to mine, so a difference proves the thread wrote its own id.
  uint32_t other = mine;
  std::thread([&] { other = CurrentThreadId(); }).join();
  EXPECT_NE(other, mine);
}

TEST(Clock, NowIsTodayAsAnOleDate) {
  const double now = NowAsOleDate();
  time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  // The Unix epoch is OLE day 25569, and adding tm_gmtoff shifts the value to local time; for
  // example t = 0 in UTC gives 25569.0. The tolerance is one minute.
  const double unixDays = static_cast<double>(t + local.tm_gmtoff) / 86400.0 + 25569.0;
  EXPECT_NEAR(now, unixDays, 1.0 / 24 / 60);
}

TEST(Environment, ReadsSetEmptyAndMissingVariables) {
  setenv("ZONTE_TEST_VAR", "value 1", 1);
  setenv("ZONTE_TEST_EMPTY", "", 1);
  unsetenv("ZONTE_TEST_MISSING");
  EXPECT_EQ(GetEnvVar("ZONTE_TEST_VAR"), "value 1");
  EXPECT_TRUE(HasEnvVar("ZONTE_TEST_EMPTY"));
  EXPECT_EQ(GetEnvVar("ZONTE_TEST_EMPTY"), "");
  EXPECT_FALSE(HasEnvVar("ZONTE_TEST_MISSING"));
  EXPECT_EQ(GetEnvVar("ZONTE_TEST_MISSING"), "");
}

TEST(Process, FileNamesAndArgumentsAreThoseOfThisProgram) {
  char exe[4096];
  // readlink adds no terminating null, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  ASSERT_GT(n, 0);
  const std::string expected(exe, static_cast<size_t>(n));
  EXPECT_EQ(HostProcessFileName(), expected);
  // The library is linked into the test program.
  EXPECT_EQ(ThisModuleFileName(), expected);
  const auto args = CommandLineArgs();
  ASSERT_FALSE(args.empty());
  // args[0] is the program's own path, which contains the test binary's name.
  EXPECT_NE(args[0].find("platform_test"), std::string::npos);
}

TEST(CommandLine, SplitsByTheRuntimeRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  };
  // Each line splits into the argument list beside it; quotes group spaces and are removed, and
  // runs of blanks or tabs separate arguments without making empty ones.
  const Case cases[] = {
      {u"", {}},
      {u"  a  b\tc ", {u"a", u"b", u"c"}},
      {u"\"C:\\Program Files\\host.exe\" -x", {u"C:\\Program Files\\host.exe", u"-x"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"\"\"", {u""}},
      {u"a\\\\b", {u"a\\\\b"}},          // backslashes not before a quote stay
      {u"a\\\"b", {u"a\"b"}},            // \" is a literal quote
      {u"\"a\\\\\" b", {u"a\\", u"b"}},  // \\" is a backslash, then the quote ends
      {u"\"a\"\"b\"", {u"a\"b"}},        // a doubled quote inside quotes
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args);
}

class Folders : public testing::Test {
 protected:
  void TearDown() override { stand_in::ResetFolders(); }
};

// Folder 35 is given only to the shell and 26 only to the registry; each source answers only what
// it was given.
TEST_F(Folders, ShellAndRegistryAnswerIndependently) {
  stand_in::SetShellFolder(35, "/srv/common");
  stand_in::SetRegistryFolder(26, "/home/u/AppData");
  EXPECT_EQ(ShellSpecialFolder(35), "/srv/common");
  EXPECT_EQ(QueryShellSpecialFolder(35).libraryLoaded, true);
  EXPECT_EQ(RegistrySpecialFolder(26), "/home/u/AppData");
  EXPECT_EQ(RegistrySpecialFolder(35), "");
  // An empty shell entry still counts as a loaded library, just with no path.
  stand_in::SetShellFolder(26, "");
  const ShellFolderResult missing = QueryShellSpecialFolder(26);
  EXPECT_TRUE(missing.libraryLoaded);
  EXPECT_EQ(missing.path, "");
  // An id set in neither source gives an empty path.
  EXPECT_EQ(ShellSpecialFolder(5), "");
}

TEST_F(Folders, TheRegistryFallbackReadsTheShellFoldersValues) {
  auto key = RegistryKey::Open(
      RegistryHive::kLocalMachine,
      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true);
  ASSERT_NE(key, nullptr);
  const char path[] = "/srv/all users";
  ASSERT_TRUE(key->WriteValue("Common AppData", kRegSz, path, sizeof path));
  // Id 35 is read from the value Common AppData under the local machine key.
  EXPECT_EQ(RegistrySpecialFolder(35), "/srv/all users");
  // The user's folder is read from the user's hive only.
  ASSERT_TRUE(key->WriteValue("AppData", kRegSz, path, sizeof path));
  EXPECT_EQ(RegistrySpecialFolder(26), "");
  EXPECT_EQ(RegistrySpecialFolder(5), "");
  // A number is no folder.
  const uint32_t number = 7;
  ASSERT_TRUE(key->WriteValue("Common AppData", kRegDword, &number, 4));
  // A DWORD value under the same name is not taken as a path.
  EXPECT_EQ(RegistrySpecialFolder(35), "");
  key->DeleteValue("AppData");
  SetRegistryAccessDenied(RegistryHive::kCurrentUser, true);
  stand_in::SetRegistryFolder(26, "/x");
  EXPECT_EQ(RegistrySpecialFolder(26), "");
  SetRegistryAccessDenied(RegistryHive::kCurrentUser, false);
}

TEST_F(Folders, WithoutTheShellLibraryNothingIsFound) {
  stand_in::SetShellAvailable(false);
  const ShellFolderResult r = QueryShellSpecialFolder(35);
  EXPECT_FALSE(r.libraryLoaded);
  // Without the library no path is returned.
  EXPECT_EQ(r.path, "");
  stand_in::ResetFolders();
  EXPECT_TRUE(QueryShellSpecialFolder(35).libraryLoaded);
  EXPECT_EQ(ShellSpecialFolder(35), "/var/lib");
}

TEST(Debug, OutputIsRecordedInOrder) {
  // Draining first drops output written by earlier tests.
  stand_in::TakeDebugOutput();
  DebugOutput("first");
  DebugOutput("{LOAD} second");
  EXPECT_EQ(stand_in::TakeDebugOutput(), (std::vector<std::string>{"first", "{LOAD} second"}));
  EXPECT_TRUE(stand_in::TakeDebugOutput().empty());
}

TEST(Debug, CallStackListsSeveralFrames) {
  const std::string stack = CallStackText();
  // Frames are separated by CRLF, so finding one means at least two frames.
  EXPECT_NE(stack.find("\r\n"), std::string::npos);
}

}  // namespace
}  // namespace zonte::platform
