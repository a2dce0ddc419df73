#include "platform/request/file_web_request.h"

#include <cerrno>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/confinement/confinement.h"
#include "platform/failure/message.h"
#include "platform/io/read_only_file.h"
#include "platform/memory/buffer.h"

namespace System::Net {
namespace {

// A read's most: small enough that a piece is still in cache when it is
// decoded.
constexpr size_t kReadChunk = 1 << 20;
// A read's least, for a body whose size is not known up front.
constexpr size_t kFirstChunk = 64 * 1024;

[[noreturn]] void ThrowFileError(FailureFacts::Kind kind,
                                 const std::string& path, int error) {
  FailureFacts facts;
  facts.kind = kind;
  facts.detail = path;
  facts.os_error = error;
  throw WebException(DescribeFailure(facts));
}

// The file read a piece at a time, as the reader asks for it.
class FileStream final : public IO::Stream {
 public:
  FileStream(IO::ReadOnlyFile file, std::string path, size_t chunk,
             const RequestLimits& limits)
      : file_(std::move(file)),
        path_(std::move(path)),
        chunk_(chunk),
        limits_(limits) {}

  bool Read(IO::ByteSink& sink) override {
    if (!file_.is_open())
      throw IO::IOException("Cannot read from a closed stream.");
    char* into = piece_.PrepareAppend(chunk_);
    const int64_t got = file_.Read(into, chunk_);
    if (got < 0) {
      ThrowFileError(FailureFacts::Kind::kFileRead, path_,
                     static_cast<int>(-got));
    }
    if (got == 0) return false;
    read_ += static_cast<uint64_t>(got);
    if (read_ > limits_.max_body.bytes) limits_.ThrowBodyTooLarge(0);
    // Pieces of a body of unknown length grow as it does, up to the
    // most.
    if (static_cast<size_t>(got) == chunk_ && chunk_ < kReadChunk) {
      chunk_ *= 2;
    }
    sink.Take(std::string_view(into, static_cast<size_t>(got)));
    return true;
  }

  void Close() override { file_.Close(); }

 private:
  IO::ReadOnlyFile file_;
  std::string path_;
  size_t chunk_;
  RequestLimits limits_;
  Buffer piece_;  // where each piece is read to, reused
  uint64_t read_ = 0;
};

}  // namespace

std::unique_ptr<WebResponse> FileWebRequest::GetResponse() {
  IO::ReadOnlyFile file;
  if (const int error = file.Open(path_)) {
    // A directory opens on Linux; it is reading it that fails.
    ThrowFileError(error == EISDIR ? FailureFacts::Kind::kFileRead
                                   : FailureFacts::Kind::kFileOpen,
                   path_, error);
  }

  // The file is open: from here the process reads only what it must.
  Confine(std::vector<std::string>{});

  size_t chunk = kFirstChunk;
  if (const auto size = file.size()) {
    if (*size > MaxBodyBytes()) Limits().ThrowBodyTooLarge(*size);
    // A small file in one read, and a byte more to see whether it grew.
    chunk = *size < kReadChunk ? static_cast<size_t>(*size) + 1 : kReadChunk;
  }
  return std::make_unique<WebResponse>(
      std::make_unique<FileStream>(std::move(file), path_, chunk, Limits()));
}

}  // namespace System::Net
