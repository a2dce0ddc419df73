// Decoder throughput, in bytes per second of input, on the kinds of text a
// body holds.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "platform/memory/buffer.h"
#include "platform/memory/byte_store.h"
#include "platform/text/body_decoder.h"
#include "platform/text/utf16.h"
#include "platform/text/utf8.h"

namespace {

constexpr size_t kSize = 16 << 20;

std::string Repeat(std::string_view unit) {
  std::string text;
  text.reserve(kSize + unit.size());
  while (text.size() < kSize) text += unit;
  return text;
}

const std::string& Ascii() {
  static const std::string text =
      Repeat("The quick brown fox jumps over the lazy dog. 0123456789\n");
  return text;
}

const std::string& Mixed() {
  static const std::string text = Repeat(
      "The quick brown fox jumps over the lazy dog. Caf\xC3\xA9 na\xC3\xAFve "
      "r\xC3\xA9sum\xC3\xA9. \xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C "
      "\xD0\xB6\xD0\xB5 "
      "\xD0\xB5\xD1\x89\xD1\x91 \xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 "
      "\xE6\x95\x8F\xE6\x8D\xB7"
      "\xE7\x9A\x84\xE6\xA3\x95\xE8\x89\xB2\xE7\x8B\x90\xE7\x8B\xB8 "
      "\xF0\x9F\xA6\x8A\xF0\x9F\x90\xB6\n");
  return text;
}

const std::string& Cjk() {
  static const std::string text = Repeat(
      "\xE6\x95\x8F\xE6\x8D\xB7\xE7\x9A\x84\xE6\xA3\x95\xE8\x89\xB2\xE7\x8B\x90"
      "\xE7\x8B\xB8\xE8\xB7\xB3\xE8\xBF\x87\xE4\xBA\x86\xE6\x87\x92\xE7\x8B\x97"
      "\xE3\x80\x82");
  return text;
}

const std::string& Utf16le() {
  static const std::string text = [] {
    std::string out = "\xFF\xFE";
    const std::u16string unit =
        u"The quick brown fox. Caf\u00e9. \u0421\u044a\u0435\u0448\u044c. "
        u"\u654f\u6377\u7684. \U0001F98A\n";
    while (out.size() < kSize) {
      for (char16_t c : unit) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
      }
    }
    return out;
  }();
  return text;
}

// French prose as a legacy server sends it, in Latin-1: about one byte in
// twenty-five is an accented letter, ill-formed as UTF-8.
const std::string& Latin1() {
  static const std::string text = Repeat(
      "Le vieux p\xEA"
      "cheur regardait la mer depuis le port, comme chaque matin de "
      "l'\xE9t\xE9. Les bateaux rentraient lentement, charg\xE9s de "
      "poissons, et les \xE9l\xE8ves couraient sur le quai en criant.\n");
  return text;
}

const std::string& Invalid() {
  static const std::string text = Repeat(
      "abc\xFF"
      "def\xC0\xAF"
      "gh\xE2\x82"
      "ij\xED\xA0\x80");
  return text;
}

// The size of the pieces a body arrives in (libcurl's receive buffer).
constexpr size_t kPiece = 512 * 1024;

// The decoders themselves, a piece at a time into output that is reused, as
// the body decoder drives them: UTF-16 in 64 KiB steps, repair of
// ill-formed UTF-8 a whole piece at a time.
void Decode(benchmark::State& state, const std::string& text) {
  const bool utf16 = text.substr(0, 2) == "\xFF\xFE";
  const std::string_view body = std::string_view(text).substr(utf16 ? 2 : 0);
  const size_t step = utf16 ? 64 * 1024 : kPiece;
  System::Buffer out;
  for (auto _ : state) {
    for (size_t at = 0; at < body.size(); at += step) {
      out.Clear();
      if (utf16) {
        System::Text::DecodeUtf16(body.substr(at, step), false, out);
      } else {
        System::Text::DecodeUtf8(body.substr(at, step), out);
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text.size()));
}

// The whole way from pieces of body to text held in a memory file, as a
// response is read: the body decoder and the kernel's copy into the file.
void Body(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    System::ByteStore stored;
    System::Text::BodyDecoder decoder(stored);
    for (size_t at = 0; at < text.size(); at += kPiece) {
      decoder.Write(std::string_view(text).substr(at, kPiece));
    }
    decoder.Finish();
    benchmark::DoNotOptimize(stored.size());
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text.size()));
}

// Validation alone, as a valid body costs: no buffer, no copy.
void Validate(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(System::Text::FindInvalidUtf8(text));
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK_CAPTURE(Validate, ascii, Ascii());
BENCHMARK_CAPTURE(Validate, mixed_script, Mixed());
BENCHMARK_CAPTURE(Validate, cjk, Cjk());
BENCHMARK_CAPTURE(Decode, utf16le, Utf16le());
BENCHMARK_CAPTURE(Decode, invalid_bytes, Invalid());
BENCHMARK_CAPTURE(Decode, latin1, Latin1());
BENCHMARK_CAPTURE(Body, mixed_script, Mixed());
BENCHMARK_CAPTURE(Body, utf16le, Utf16le());
BENCHMARK_CAPTURE(Body, invalid_bytes, Invalid());

}  // namespace

BENCHMARK_MAIN();
