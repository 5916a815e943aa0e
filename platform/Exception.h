// The base of every failure the program and its database layer raise.
// Callers catch Exception around each step and turn it into a fixed notice;
// the message is kept for the failure display and for diagnostics.
#pragma once

#include <exception>
#include <string>
#include <utility>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const std::string& Message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// A text that does not read as a number.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Memory ran out; raised where an allocation failure is one failure among
// others of the operation, as reading a result is.
class EOutOfMemory : public Exception {
 public:
  using Exception::Exception;
};
