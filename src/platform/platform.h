// The operating system behind one interface: real Win32 calls on Windows,
// a faithful stand-in on Linux (code page 1252, a message sink for tests).
// Nothing above this layer includes an OS header.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zonte::platform {

// ---- Code pages. 8-bit text is in the system ANSI code page (1252 on Linux).
std::u16string AnsiToWide(std::string_view text);
std::string WideToAnsi(std::u16string_view text);  // unmappable characters become '?'
std::string WideToUtf8(std::u16string_view text);
// The same, appended to out: for writers that reuse their buffer.
void AppendWideToUtf8(std::string& out, std::u16string_view text);
std::u16string Utf8ToWide(std::string_view text);  // invalid sequences become U+FFFD
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
std::string AnsiUpperCase(std::string_view text);
// Separators of the user's number format (Linux: '.' and ',').
struct NumberSeparators {
  char16_t decimal;
  char16_t thousands;
};
NumberSeparators UserNumberSeparators();

// ---- Time and threads.
// Milliseconds since start-up from "GetTickCount64" when kernel32 has it,
// otherwise the 32-bit tick. Has64BitTick says which one was chosen at load.
bool Has64BitTick();
uint64_t TickCount64();
uint32_t TickCount32();
uint32_t CurrentThreadId();
void SleepMs(uint32_t ms);
// Local wall-clock time as an OLE date (days since 1899-12-30).
double NowAsOleDate();

// ---- Process and module.
void DebugOutput(std::string_view text);
// Empty when the variable is not set.
std::string GetEnvVar(std::string_view name);
bool HasEnvVar(std::string_view name);
// Full file name of this library (zonte.dll or the Linux shared object, or
// the test program when the library is linked statically).
std::string ThisModuleFileName();
std::string HostProcessFileName();
std::vector<std::string> CommandLineArgs();
// Splits a Windows command line by the rules of the C runtime: blanks separate,
// double quotes group, backslashes escape only before a double quote.
std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine);

// ---- Window messages. Window handles are opaque 32-bit values.
using WindowHandle = uintptr_t;
bool PostMessageTo(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// SendMessageTimeout with abort-if-hung; false when it failed or timed out.
bool SendMessageWithTimeout(WindowHandle window, uint32_t message, uintptr_t wParam,
                            intptr_t lParam, uint32_t timeoutMs);

// Result of taking one message from the calling thread's queue.
enum class PumpStep { kNone, kDispatched, kDiscarded, kQuit };
// Removes one pending message of the calling thread: a quit message is posted
// again and reported, a window message is translated and dispatched, a thread
// message is discarded.
PumpStep PumpOneMessage();

// ---- Special folders (26 user app data, 35 common app data). Empty on failure.
// Tries SHGetSpecialFolderPathA from shell32.dll loaded at run time.
std::string ShellSpecialFolder(int folderId);
// The same lookup, telling apart "shell32.dll could not be loaded" (no other
// fallback but the module folder applies then) from a missing or failing call.
struct ShellFolderResult {
  bool libraryLoaded;
  std::string path;  // without a trailing backslash; empty when not found
};
ShellFolderResult QueryShellSpecialFolder(int folderId);
// The registry fallback ("Shell Folders" values); empty when absent.
std::string RegistrySpecialFolder(int folderId);

// ---- Call stack of the current thread, one frame per line; may be empty.
std::string CallStackText();

}  // namespace zonte::platform
