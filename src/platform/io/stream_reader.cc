#include "platform/io/stream_reader.h"

#include <utility>

#include "platform/base/exceptions.h"
#include "platform/memory/byte_store.h"
#include "platform/text/body_decoder.h"

namespace System::IO {
namespace {

class DecodingSink final : public ByteSink {
 public:
  explicit DecodingSink(Text::BodyDecoder& decoder) : decoder_(decoder) {}
  void Take(std::string_view piece) override { decoder_.Write(piece); }
  // Without this, a body sent again would follow the text already decoded from it.
  void Restart() override { decoder_.Restart(); }

 private:
  Text::BodyDecoder& decoder_;
};

// Takes every piece and keeps none.
class DroppingSink final : public ByteSink {
 public:
  void Take(std::string_view) override {}
  void Restart() override {}
};

}  // namespace

void StreamReader::DiscardToEnd() {
  if (stream_ == nullptr)
    throw IOException("Cannot read from a closed reader.");
  DroppingSink sink;
  while (stream_->Read(sink)) {
  }
}

Text::String StreamReader::ReadToEnd() {
  if (stream_ == nullptr)
    throw IOException("Cannot read from a closed reader.");
  ByteStore text;
  Text::BodyDecoder decoder(text);
  DecodingSink sink(decoder);
  // Each piece is decoded as it arrives, while it is still in cache.
  while (stream_->Read(sink)) {
  }
  // Must come before the move, as the decoder was built on `text`.
  decoder.Finish();
  return Text::String(std::move(text));
}

}  // namespace System::IO
