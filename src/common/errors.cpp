#include "common/errors.h"

#include <cstdio>

namespace zonte {

std::string AssertionMessage(const char* text, const char* unitPath, int line) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, ", line %d)", line);
  std::string message = text ? text : "Assertion failure";
  message += " (";
  message += unitPath ? unitPath : "";
  message += buffer;
  return message;
}

EAssertionFailed::EAssertionFailed(const char* text, const char* unitPath, int line)
    : Exception(AssertionMessage(text, unitPath, line)),
      unitPath_(unitPath ? unitPath : ""),
      line_(line) {}

void RaiseAssertion(const char* unitPath, int line, const char* text) {
  throw EAssertionFailed(text, unitPath, line);
}

}  // namespace zonte
