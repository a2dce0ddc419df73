#include "tool/fetch_and_print.h"

#include <memory>
#include <optional>

#include "platform/base/exceptions.h"
#include "platform/io/console.h"
#include "platform/io/stream_reader.h"
#include "platform/request/web_request.h"
#include "platform/text/encoding.h"
#include "platform/text/string.h"
#include "tool/exit_status.h"
#include "tool/identity.h"

namespace urlcat {

using System::IO::Console;
using System::IO::Stream;
using System::IO::StreamReader;
using System::Net::WebException;
using System::Net::WebRequest;
using System::Net::WebResponse;
using System::Text::Encoding;
using System::Text::String;

int FetchAndPrint(const std::string& address) {
  // Made before the handler below: a rejected address is not a failed
  // request.
  std::unique_ptr<WebRequest> request = WebRequest::Create(address);
  request->SetUserAgent(UserAgent());
  std::unique_ptr<WebResponse> response;
  std::optional<StreamReader> reader;
  try {
    response = request->GetResponse();
    Stream& stream = response->GetResponseStream();
    reader.emplace(stream, Encoding::UTF8);
    if (Console::Out.IsNullDevice()) {
      // Nothing written to the null device can ever be read: no text is
      // held for it. The body is read to its end all the same, with every
      // failure it could have.
      reader->DiscardToEnd();
    } else {
      // The whole body is read before anything is written, so a failure
      // at any point leaves standard output untouched.
      String text = reader->ReadToEnd();
      Console::Write(text);
    }
  } catch (const WebException& failure) {
    Console::Error.WriteLine(failure.Message());
    return kRequestFailed;
  }
  if (response) response->Close();
  if (reader) reader->Close();
  return kWritten;
}

}  // namespace urlcat
