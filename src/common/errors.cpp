/*
 * Builds assertion messages and turns the exception being handled into text. Assertion locations
 * are cut from the compiler's full path down to the part from the src folder on.
 */
#include "common/errors.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace zonte {

namespace {

// __FILE__ carries the build machine's absolute path; the unit path starts at
// the source tree's "src" folder.
std::string_view UnitPathOf(const char* path) {
  std::string_view text = path ? path : "";
  // For example, "/build/x/src/common/errors.cpp" gives "src/common/errors.cpp". Without either
  // marker the whole path is kept, and a null path gives an empty one.
  for (std::string_view marker : {"/src/", "\\src\\"}) {
    size_t at = text.rfind(marker);
    if (at != std::string_view::npos) return text.substr(at + 1);
  }
  return text;
}

}  // namespace

std::string AssertionMessage(const char* text, const char* unitPath, int line) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, ", line %d)", line);
  std::string message = text ? text : "Assertion failure";
  message += " (";
  message += UnitPathOf(unitPath);
  message += buffer;
  return message;
}

EAssertionFailed::EAssertionFailed(const char* text, const char* unitPath, int line)
    : Exception(AssertionMessage(text, unitPath, line)),
      unitPath_(UnitPathOf(unitPath)),
      line_(line) {}

std::string CurrentFailure() {
  try {
    // The bare rethrow needs an exception being handled. Outside a catch block it ends the program
    // through std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

void RaiseAssertion(const char* unitPath, int line, const char* text) {
  throw EAssertionFailed(text, unitPath, line);
}

}  // namespace zonte
