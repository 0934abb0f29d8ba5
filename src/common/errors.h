// The library's exception types. Failures inside the library are thrown as
// these; the entry points and interface methods turn them into result codes.
#pragma once

#include <stdexcept>
#include <string>

namespace zonte {

// Base of every exception the library raises itself.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// An internal consistency check failed. The message reads
// "Assertion failure (<unit path>, line <n>)" or, with a text,
// "<text> (<unit path>, line <n>)".
class EAssertionFailed : public Exception {
 public:
  EAssertionFailed(const char* text, const char* unitPath, int line);
  const std::string& UnitPath() const { return unitPath_; }
  int Line() const { return line_; }

 private:
  std::string unitPath_;
  int line_;
};

class EListError : public Exception {  // list index out of bounds and the like
 public:
  using Exception::Exception;
};

class EConvertError : public Exception {  // a text or value that cannot be converted
 public:
  using Exception::Exception;
};

class EOSError : public Exception {  // an operating-system call failed
 public:
  explicit EOSError(const std::string& message, unsigned long code = 0)
      : Exception(message), code_(code) {}
  unsigned long Code() const { return code_; }

 private:
  unsigned long code_;
};

// Raises EAssertionFailed with "Assertion failure" (or the given text).
[[noreturn]] void RaiseAssertion(const char* unitPath, int line,
                                 const char* text = "Assertion failure");

// Formats like the assertion message: "%s (%s, line %d)".
std::string AssertionMessage(const char* text, const char* unitPath, int line);

// Inside a catch block: the message of the exception being handled, or
// "unknown failure" for one that is no std::exception.
std::string CurrentFailure();

}  // namespace zonte

#define ZONTE_ASSERT(cond)                                    \
  do {                                                        \
    if (!(cond)) ::zonte::RaiseAssertion(__FILE__, __LINE__); \
  } while (0)

#define ZONTE_ASSERT_MSG(cond, text)                                  \
  do {                                                                \
    if (!(cond)) ::zonte::RaiseAssertion(__FILE__, __LINE__, (text)); \
  } while (0)
