// Where a response's body goes as it arrives, across every attempt at it:
// its content codings undone (here, not by libcurl, so that a body fetched
// on after a cut goes on through the same decoder), counted against the
// memory the request may use, and handed to whoever reads, or held for a
// while when nobody does.
#ifndef URLCAT_PLATFORM_FETCH_BODY_INTAKE_H_
#define URLCAT_PLATFORM_FETCH_BODY_INTAKE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/codings/content_decoder.h"
#include "platform/fetch/request_limits.h"
#include "platform/io/stream.h"
#include "platform/memory/buffer.h"

namespace System::Net {

/// One body's intake.
class BodyIntake {
 public:
  /// The most body held while nobody reads before the transfer is paused
  /// instead: what libcurl hands over in a round or two, 16 KiB at a time.
  /// Pieces come with nobody to read them only as the head completes
  /// (WebRequest::GetResponse), and they are held rather than paused: a
  /// libcurl 8 whose paused transfer breaks off drops what it kept, and the
  /// next attempt would have to ask for the whole body again.
  static constexpr size_t kHoldMost = 256 * 1024;

  /// What became of a piece.
  enum class Result {
    kTaken,
    kPause,      ///< not taken: nobody reads and enough is held
    kBadCoding,  ///< the coding `failed_coding()` cannot be decoded
  };

  explicit BodyIntake(const RequestLimits& limits) : limits_(limits) {}

  /// The body begins from its first byte, with `codings` (Content-Encoding,
  /// in the order applied) to undo. Begun again (a server sent the whole
  /// body after a cut), what was held goes and the reader starts over.
  /// kBadCoding for a coding it does not know.
  Result Begin(std::string_view codings);

  /// Takes a piece of the body as sent. Throws OutOfMemoryException once
  /// the decoded body would pass the request's limit, and what the reader
  /// throws.
  Result Take(std::string_view piece);

  /// Throws OutOfMemoryException when `length`, the body's length as sent
  /// and known up front, passes the limit (coded, it is a floor).
  void CheckLength(uint64_t length) const;

  /// Whether a coded body's coding has come to its end; true where there
  /// is no coding.
  bool Finished() const { return !decoder_ || decoder_->Finished(); }
  std::string failed_coding() const;

  /// The body's bytes as sent that were taken: where the rest begins.
  uint64_t taken() const { return taken_; }
  /// Whether the body has begun, on this attempt or an earlier one.
  bool begun() const { return begun_; }

  /// Where decoded pieces go from now on; null while nobody reads.
  void Attach(IO::ByteSink* reader) { reader_ = reader; }
  /// Hands what was held to the reader, and frees it; false when nothing
  /// was held.
  bool HandOverHeld();
  /// Pieces handed to a reader so far.
  uint64_t pieces() const { return pieces_; }

 private:
  class Decoded;
  void Forward(std::string_view piece);

  const RequestLimits& limits_;
  std::unique_ptr<IO::Compression::ContentDecoder> decoder_;
  IO::ByteSink* reader_ = nullptr;
  Buffer held_;
  bool begun_ = false;
  uint64_t taken_ = 0;
  uint64_t decoded_ = 0;
  uint64_t pieces_ = 0;
  std::string unknown_coding_;
};

}  // namespace System::Net

#endif  // URLCAT_PLATFORM_FETCH_BODY_INTAKE_H_
