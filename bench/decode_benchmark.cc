// Decoder throughput, in bytes per second of input, on the kinds of text a
// body holds.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "platform/text/utf.h"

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

const std::string& Invalid() {
  static const std::string text = Repeat(
      "abc\xFF"
      "def\xC0\xAF"
      "gh\xE2\x82"
      "ij\xED\xA0\x80");
  return text;
}

// Decoding a body that needs it, into a buffer of its own. The body is
// filled outside the timing: it arrives in memory before decoding begins.
void Decode(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    state.PauseTiming();
    System::Buffer body;
    body.Append(text.data(), text.size());
    state.ResumeTiming();
    benchmark::DoNotOptimize(
        System::Text::DecodeBody(std::move(body)).View().data());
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

}  // namespace

BENCHMARK_MAIN();
