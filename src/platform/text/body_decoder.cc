#include "platform/text/body_decoder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/text/utf16.h"
#include "platform/text/utf8.h"
#include "platform/text/utf_common.h"

namespace System::Text {
namespace {

// UTF-16 is decoded this much at a time, so that its input and output stay
// in cache on their way to the text.
constexpr size_t kUtf16Step = 64 * 1024;
// Text joins the text in pieces of about this size.
constexpr size_t kStage = 256 * 1024;

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

// A sequence cut off by the end waits for the next piece. Any byte that is
// not a continuation byte is a place to start afresh: the decoder either
// begins a sequence with it or, mid-sequence, reports the sequence before
// it and reads it again from the start.
size_t Utf8SafeEnd(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t i = n; i > 0 && n - i < 3;) {
    const auto byte = static_cast<unsigned char>(bytes[--i]);
    if ((byte & 0xC0) != 0x80)
      return detail::Utf8SequenceLength(byte) > n - i ? i : n;
  }
  return n;
}

// An odd byte, and a lead surrogate (which the next unit may pair), wait.
size_t Utf16SafeEnd(std::string_view bytes, bool big_endian) {
  const size_t even = bytes.size() & ~size_t{1};
  if (even < 2) return even;
  const auto high =
      static_cast<unsigned char>(bytes[even - (big_endian ? 2 : 1)]);
  return high >= 0xD8 && high <= 0xDB ? even - 2 : even;
}

}  // namespace

void BodyDecoder::ChooseForm() {
  const std::string_view start(carry_, carry_size_);
  size_t mark = 0;
  if (StartsWith(start, "\xFF\xFE")) {
    form_ = Form::kUtf16Le;
    mark = 2;
  } else if (StartsWith(start, "\xFE\xFF")) {
    form_ = Form::kUtf16Be;
    mark = 2;
  } else {
    form_ = Form::kUtf8;
    if (StartsWith(start, "\xEF\xBB\xBF")) mark = 3;
  }
  std::memmove(carry_, carry_ + mark, carry_size_ - mark);
  carry_size_ -= mark;
}

size_t BodyDecoder::SafeEnd(std::string_view bytes) const {
  if (form_ == Form::kUtf8) return Utf8SafeEnd(bytes);
  return Utf16SafeEnd(bytes, form_ == Form::kUtf16Be);
}

void BodyDecoder::Write(std::string_view piece) {
  if (form_ == Form::kUnknown) {
    const size_t take = std::min(piece.size(), 3 - carry_size_);
    std::memcpy(carry_ + carry_size_, piece.data(), take);
    carry_size_ += take;
    piece.remove_prefix(take);
    if (carry_size_ < 3) return;
    ChooseForm();
  }
  if (carry_size_ > 0) {
    if (piece.empty()) return;
    // What was held back, with enough of the piece to finish it: four
    // bytes always reach past the held bytes' last unfinished sequence.
    char stitch[sizeof carry_];
    const size_t from_piece = std::min<size_t>(piece.size(), 4);
    std::memcpy(stitch, carry_, carry_size_);
    std::memcpy(stitch + carry_size_, piece.data(), from_piece);
    const std::string_view joined(stitch, carry_size_ + from_piece);
    const size_t safe = SafeEnd(joined);
    if (safe < carry_size_) {
      // The piece was too short to finish them; it all waits.
      Decode(joined.substr(0, safe));
      carry_size_ = joined.size() - safe;
      std::memmove(carry_, stitch + safe, carry_size_);
      return;
    }
    Decode(joined.substr(0, safe));
    piece.remove_prefix(safe - carry_size_);
    carry_size_ = 0;
  }
  const size_t safe = SafeEnd(piece);
  Decode(piece.substr(0, safe));
  carry_size_ = piece.size() - safe;
  std::memcpy(carry_, piece.data() + safe, carry_size_);
}

void BodyDecoder::Finish() {
  if (form_ == Form::kUnknown) ChooseForm();
  Decode(std::string_view(carry_, carry_size_));
  carry_size_ = 0;
  Flush();
}

void BodyDecoder::Restart() {
  *text_ = ByteStore();
  form_ = Form::kUnknown;
  carry_size_ = 0;
  staged_.Clear();
}

void BodyDecoder::Emit(std::string_view text) {
  if (staged_.size() + text.size() > kStage) Flush();
  if (text.size() >= kStage) {
    text_->Append(text);
  } else {
    staged_.Append(text.data(), text.size());
  }
}

void BodyDecoder::Flush() {
  text_->Append(staged_.view());
  staged_.Clear();
}

void BodyDecoder::Decode(std::string_view bytes) {
  if (bytes.empty()) return;
  if (form_ == Form::kUtf8) {
    // Well-formed text goes into the text as it is; from the first bad
    // byte on, the piece is repaired into what waits to join it.
    const size_t valid = FindInvalidUtf8(bytes);
    Emit(bytes.substr(0, valid));
    if (valid == bytes.size()) return;
    DecodeUtf8(bytes.substr(valid), staged_);
    if (staged_.size() >= kStage) Flush();
    return;
  }
  const bool big_endian = form_ == Form::kUtf16Be;
  while (!bytes.empty()) {
    std::string_view step = bytes.substr(0, kUtf16Step);
    // Each step ends where decoding may start afresh; the last one ends
    // with the bytes.
    if (step.size() < bytes.size()) {
      step = step.substr(0, Utf16SafeEnd(step, big_endian));
    }
    DecodeUtf16(step, big_endian, staged_);
    if (staged_.size() >= kStage) Flush();
    bytes.remove_prefix(step.size());
  }
}

}  // namespace System::Text
