// Failure kinds of the platform layer. Each carries a one-line message and
// names its own kind, so that process start-up can report a failure that
// nobody handled.
#ifndef URLCAT_PLATFORM_BASE_EXCEPTIONS_H_
#define URLCAT_PLATFORM_BASE_EXCEPTIONS_H_

#include <stdexcept>
#include <string>

namespace System {

/// Base of every failure the platform layer raises.
class Exception : public std::runtime_error {
 public:
  using runtime_error::runtime_error;

  /// The failure's description: one line, safe to print.
  std::string Message() const { return what(); }

  /// The kind's full name, such as "System.Net.WebException".
  virtual const char* TypeName() const { return "System.Exception"; }
};

/// An address that is not a well-formed absolute URL or path.
class UriFormatException : public Exception {
 public:
  using Exception::Exception;
  const char* TypeName() const override { return "System.UriFormatException"; }
};

/// An address whose scheme the request factory does not serve.
class NotSupportedException : public Exception {
 public:
  using Exception::Exception;
  const char* TypeName() const override {
    return "System.NotSupportedException";
  }
};

/// A body too large to hold in memory, or memory that could not be had.
class OutOfMemoryException : public Exception {
 public:
  using Exception::Exception;
  const char* TypeName() const override {
    return "System.OutOfMemoryException";
  }
};

namespace IO {

/// An input or output operation that failed, such as a write to a full disk.
class IOException : public Exception {
 public:
  using Exception::Exception;
  const char* TypeName() const override { return "System.IO.IOException"; }
};

}  // namespace IO

namespace Net {

/// A request that could not be completed: the connection, the protocol or
/// the server failed, or the server answered with an error status.
class WebException : public Exception {
 public:
  using Exception::Exception;
  const char* TypeName() const override { return "System.Net.WebException"; }
};

}  // namespace Net
}  // namespace System

#endif  // URLCAT_PLATFORM_BASE_EXCEPTIONS_H_
