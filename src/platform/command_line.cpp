// Command-line splitting by the C runtime's rules, shared by both targets so
// that the Windows behaviour can be tested on Linux.
#include "platform/platform.h"

namespace zonte::platform {

std::vector<std::u16string> SplitCommandLine(std::u16string_view commandLine) {
  std::vector<std::u16string> args;
  size_t i = 0;
  const size_t n = commandLine.size();
  auto isBlank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (true) {
    while (i < n && isBlank(commandLine[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    while (i < n && (quoted || !isBlank(commandLine[i]))) {
      if (commandLine[i] == u'\\') {
        size_t slashes = 0;
        while (i < n && commandLine[i] == u'\\') {
          ++slashes;
          ++i;
        }
        if (i < n && commandLine[i] == u'"') {
          // 2n backslashes and a quote: n backslashes, the quote toggles;
          // 2n+1: n backslashes and a literal quote.
          arg.append(slashes / 2, u'\\');
          if (slashes % 2 == 1) {
            arg.push_back(u'"');
            ++i;
          }
        } else {
          arg.append(slashes, u'\\');
        }
      } else if (commandLine[i] == u'"') {
        // A doubled quote inside a quoted part stands for one quote.
        if (quoted && i + 1 < n && commandLine[i + 1] == u'"') {
          arg.push_back(u'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(commandLine[i++]);
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

}  // namespace zonte::platform
