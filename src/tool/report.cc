#include "tool/report.h"

#include "platform/address/local_path.h"
#include "platform/address/url.h"
#include "platform/text/escape.h"
#include "tool/identity.h"

namespace urlcat {
namespace {

// The message and, after it, what urlcat adds: "A; B." of "A." and "B".
std::string Adding(std::string message, const std::string& addition) {
  if (!message.empty() && message.back() == '.') message.pop_back();
  return message + "; " + addition;
}

}  // namespace

std::vector<std::string> UnhandledReport(const System::Exception& failure,
                                         const std::vector<std::string>& args) {
  std::string message = failure.Message();
  bool identify = false;
  if (dynamic_cast<const System::UriFormatException*>(&failure)) {
    // An option typed where the address goes (the factory rejects it as no
    // address): the report says how urlcat is used.
    if (args.size() == 1 && System::Net::IsOption(args[0])) {
      message = Adding(message, Usage());
      identify = true;
    }
  } else if (dynamic_cast<const System::NotSupportedException*>(&failure)) {
    message = Adding(message, "urlcat reads " + System::Net::SchemeList("and") +
                                  " addresses.");
  } else if (dynamic_cast<const System::OutOfMemoryException*>(&failure)) {
    // Memory runs out, or a body is refused for its size, only before the
    // one write to standard output, which comes after the whole text is
    // held: the report says that the reader got nothing.
    message = Adding(message, "nothing was written.");
  }
  std::vector<std::string> lines = {
      UnhandledReport(failure.TypeName(), message)};
  if (identify) lines.push_back(Identity());
  return lines;
}

std::string UnhandledReport(const std::string& kind,
                            const std::string& message) {
  return "urlcat: unhandled " + kind + ": " +
         System::Text::EscapeControls(message);
}

}  // namespace urlcat
