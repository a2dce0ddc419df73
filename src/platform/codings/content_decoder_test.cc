#include "platform/codings/content_decoder.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace System::IO::Compression {
namespace {

// zlib's deflate with the given window bits: 15 + 16 gzip, 15 zlib, -15
// raw deflate.
std::string Deflate(const std::string& text, int window_bits) {
  z_stream stream{};
  EXPECT_EQ(
      deflateInit2(&stream, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY),
      Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Brotli(const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(
      5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
      reinterpret_cast<const uint8_t*>(text.data()), &size,
      reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::string Zstd(const std::string& text) {
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const size_t size =
      ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3);
  EXPECT_FALSE(ZSTD_isError(size));
  out.resize(size);
  return out;
}

class Collect final : public ByteSink {
 public:
  void Take(std::string_view piece) override { text.append(piece); }
  void Restart() override { text.clear(); }
  std::string text;
};

struct Outcome {
  bool ok = true;
  bool finished = false;
  std::string text;
  std::string failed;
};

// `coded` through a decoder for `codings`, in pieces of `piece` bytes.
Outcome Decode(std::string_view codings, std::string_view coded, size_t piece) {
  const auto decoder = MakeContentDecoder(codings);
  Collect out;
  Outcome outcome;
  for (size_t at = 0; at < coded.size() && outcome.ok; at += piece) {
    outcome.ok = decoder->Write(coded.substr(at, piece), out);
  }
  outcome.finished = decoder->Finished();
  outcome.text = out.text;
  if (!outcome.ok || !outcome.finished)
    outcome.failed = decoder->failed_coding();
  return outcome;
}

std::string SampleText() {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "line " + std::to_string(i * 7919 % 1000) + " \xC3\xA9t\xC3\xA9\n";
  }
  return text;
}

TEST(ContentDecoderTest, EachCodingInAnyPiecesGivesTheText) {
  const std::string text = SampleText();
  const struct {
    const char* codings;
    std::string coded;
  } cases[] = {
      {"gzip", Deflate(text, 15 + 16)},
      {"x-gzip", Deflate(text, 15 + 16)},
      {"gzip (a zlib stream, as some servers send)", Deflate(text, 15)},
      {"deflate", Deflate(text, 15)},
      {"deflate (raw, as some servers send)", Deflate(text, -15)},
      {"br", Brotli(text)},
      {"zstd", Zstd(text)},
      {"GZip", Deflate(text, 15 + 16)},
      {"gzip, br", Brotli(Deflate(text, 15 + 16))},
      {"identity, zstd", Zstd(text)},
  };
  for (const auto& c : cases) {
    std::string codings = c.codings;
    codings = codings.substr(0, codings.find(" ("));
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, c.coded.size()}) {
      SCOPED_TRACE(std::string(c.codings) + ", pieces of " +
                   std::to_string(piece));
      const Outcome outcome = Decode(codings, c.coded, piece);
      EXPECT_TRUE(outcome.ok);
      EXPECT_TRUE(outcome.finished);
      EXPECT_TRUE(outcome.text == text);
    }
  }
}

TEST(ContentDecoderTest, CorruptOrCutDataIsToldApart) {
  const std::string text = SampleText();
  struct Case {
    const char* codings;
    std::string coded;
  };
  const Case codings[] = {
      {"gzip", Deflate(text, 15 + 16)},
      {"deflate", Deflate(text, 15)},
      {"br", Brotli(text)},
      {"zstd", Zstd(text)},
  };
  for (const Case& c : codings) {
    SCOPED_TRACE(c.codings);
    // Cut short: whatever came out is the text's start, and it is not
    // finished.
    const Outcome cut =
        Decode(c.codings, c.coded.substr(0, c.coded.size() / 2), 4096);
    EXPECT_TRUE(cut.ok);
    EXPECT_FALSE(cut.finished);
    EXPECT_EQ(cut.failed, c.codings);
    EXPECT_EQ(text.compare(0, cut.text.size(), cut.text), 0);
    // Garbage in the middle.
    std::string corrupt = c.coded;
    for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 64; ++i) {
      corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    }
    const Outcome bad = Decode(c.codings, corrupt, 4096);
    EXPECT_FALSE(bad.ok && bad.finished && bad.text == text);
    if (!bad.ok) {
      EXPECT_EQ(bad.failed, c.codings);
    }
  }
  EXPECT_FALSE(Decode("gzip", "not gzip at all", 100).ok);
}

TEST(ContentDecoderTest, NothingToUndoOrAnUnknownCoding) {
  EXPECT_EQ(MakeContentDecoder(""), nullptr);
  EXPECT_EQ(MakeContentDecoder("identity"), nullptr);
  // "none" is sent by real servers for no coding; names are in any case.
  EXPECT_EQ(MakeContentDecoder("none"), nullptr);
  EXPECT_EQ(MakeContentDecoder("None, IDENTITY"), nullptr);
  EXPECT_THROW(MakeContentDecoder("compress"), std::invalid_argument);
  EXPECT_THROW(MakeContentDecoder("gzip, lzma"), std::invalid_argument);
}

}  // namespace
}  // namespace System::IO::Compression
