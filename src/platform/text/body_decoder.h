// A body decoded into UTF-8 text: the byte-order mark picks the decoder
// (utf8.h, utf16.h), as the WHATWG Encoding Standard's decode does.
#ifndef URLCAT_PLATFORM_TEXT_BODY_DECODER_H_
#define URLCAT_PLATFORM_TEXT_BODY_DECODER_H_

#include <cstddef>
#include <string_view>

#include "platform/memory/buffer.h"
#include "platform/memory/byte_store.h"

namespace System::Text {

/// Decodes a body as text piece by piece, as it arrives. A byte-order mark
/// at the very start (EF BB BF, FF FE, FE FF) selects UTF-8, UTF-16LE or
/// UTF-16BE and is not part of the text; without one the body is UTF-8.
/// Well-formed UTF-8 is checked and passed through as it is; a bad part is
/// replaced where it is. However the body is cut into pieces, the text is
/// the same, byte for byte, as the whole body decoded at once.
class BodyDecoder {
 public:
  /// Appends the text to `text`, which must outlive the decoder.
  explicit BodyDecoder(ByteStore& text) : text_(&text) {}

  /// Decodes the next piece of the body. What could still be completed by
  /// the next piece (an unfinished sequence, an odd byte) waits for it.
  /// Throws std::bad_alloc when the text's memory runs out.
  void Write(std::string_view piece);

  /// Ends the body: whatever was left unfinished becomes U+FFFD.
  void Finish();

  /// Starts the body again from its first byte: the text so far is
  /// dropped, and the next piece may carry a byte-order mark again.
  void Restart();

 private:
  enum class Form { kUnknown, kUtf8, kUtf16Le, kUtf16Be };

  void ChooseForm();
  // Where a decoder may stop before the end of `bytes` and start afresh
  // with what follows, leaving out only what the next piece could
  // complete.
  size_t SafeEnd(std::string_view bytes) const;
  // Decodes `bytes`, which begin and end where decoding may start afresh
  // (or end at the body's end).
  void Decode(std::string_view bytes);
  // Adds to the text, gathering small pieces into larger ones first.
  void Emit(std::string_view text);
  void Flush();

  ByteStore* text_;
  Form form_ = Form::kUnknown;
  // Bytes held back for the next piece: at most three (a sequence's first
  // bytes; a lead surrogate and an odd byte; the first bytes, until the
  // mark is known).
  char carry_[8];
  size_t carry_size_ = 0;
  // Text waiting to join the text in a larger piece, reused from piece to
  // piece: pieces of a body can be small (libcurl hands over 16 KiB at a
  // time), and each join is a system call. Repaired and UTF-16 text is
  // decoded into it.
  Buffer staged_;
};

}  // namespace System::Text

#endif  // URLCAT_PLATFORM_TEXT_BODY_DECODER_H_
