// HTTP content codings undone as the body arrives: gzip and deflate with
// zlib, br with brotli, zstd with zstd. A decoder keeps its state between
// pieces, whichever connection each came on, so a body fetched on after a
// cut goes on through the same decoder.
#ifndef URLCAT_PLATFORM_CODINGS_CONTENT_DECODER_H_
#define URLCAT_PLATFORM_CODINGS_CONTENT_DECODER_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/io/stream.h"

namespace System::IO::Compression {

/// Undoes the content codings of one body, piece by piece.
class ContentDecoder {
 public:
  virtual ~ContentDecoder() = default;

  /// Decodes `piece`, handing what it yields to `out` in one or more
  /// pieces. Returns false when the data is not valid in its coding (or
  /// goes on past the coded stream's end); then failed_coding() names the
  /// coding. Throws what `out` throws, std::bad_alloc when memory runs
  /// out.
  virtual bool Write(std::string_view piece, ByteSink& out) = 0;

  /// Whether every coded stream came to its proper end: a body that ends
  /// before that was cut, or is corrupt.
  virtual bool Finished() const = 0;

  /// The coding whose data was not valid, after Write returned false, or
  /// that did not finish.
  virtual std::string failed_coding() const = 0;
};

/// The decoder for a Content-Encoding header's value ("gzip", "br, gzip":
/// the codings in the order they were applied). Returns nullptr when
/// there is nothing to undo (no coding, or only "identity" or "none"). Throws
/// std::invalid_argument naming a coding it does not know.
std::unique_ptr<ContentDecoder> MakeContentDecoder(std::string_view codings);

/// The codings MakeContentDecoder knows, as an Accept-Encoding value.
inline constexpr std::string_view kAcceptedCodings = "gzip, deflate, br, zstd";

}  // namespace System::IO::Compression

#endif  // URLCAT_PLATFORM_CODINGS_CONTENT_DECODER_H_
