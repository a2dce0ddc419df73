#include "platform/codings/content_decoder.h"

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace System::IO::Compression {
namespace {

// What a decoder puts out at a time.
constexpr size_t kOutputPiece = 64 * 1024;

// One coding's decoder.
class Stage {
 public:
  explicit Stage(std::string name) : name_(std::move(name)) {}
  virtual ~Stage() = default;
  virtual bool Write(std::string_view piece, ByteSink& out) = 0;
  virtual bool Finished() const = 0;
  const std::string& name() const { return name_; }

 protected:
  char output_[kOutputPiece];

 private:
  std::string name_;
};

// gzip (or zlib, which some servers send for gzip) and deflate: zlib's
// inflate, its state kept between pieces. "deflate" is the zlib format,
// but some servers send raw deflate: that is tried where the zlib header
// is refused before anything came out, as browsers and libcurl do.
class ZlibStage final : public Stage {
 public:
  ZlibStage(std::string name, bool gzip) : Stage(std::move(name)) {
    // 15 + 32: a gzip or a zlib header, told apart by inflate.
    if (inflateInit2(&stream_, gzip ? 15 + 32 : 15) != Z_OK) {
      throw std::bad_alloc();
    }
    raw_fallback_ = !gzip;
  }
  ~ZlibStage() override { inflateEnd(&stream_); }

  bool Write(std::string_view piece, ByteSink& out) override {
    if (ended_) return true;  // what follows the end is left, as libcurl does
    if (raw_fallback_) early_.append(piece);
    return Inflate(piece, out);
  }

  bool Finished() const override { return ended_; }

 private:
  bool Inflate(std::string_view piece, ByteSink& out) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    stream_.avail_in = static_cast<uInt>(piece.size());
    // Until the piece is taken and nothing more waits inside for room.
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(output_);
      stream_.avail_out = sizeof output_;
      const int result = inflate(&stream_, Z_SYNC_FLUSH);
      const size_t produced = sizeof output_ - stream_.avail_out;
      if (result == Z_DATA_ERROR && raw_fallback_ && stream_.total_out == 0) {
        // Raw deflate: start again from the first byte without a header.
        raw_fallback_ = false;
        inflateEnd(&stream_);
        stream_ = z_stream{};
        if (inflateInit2(&stream_, -15) != Z_OK) throw std::bad_alloc();
        const std::string early = std::move(early_);
        return Inflate(early, out);
      }
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        return false;
      }
      if (produced > 0) {
        if (raw_fallback_) {
          raw_fallback_ = false;
          early_.clear();
          early_.shrink_to_fit();
        }
        out.Take(std::string_view(output_, produced));
      }
      if (result == Z_STREAM_END) ended_ = true;
      if (result == Z_BUF_ERROR && produced == 0) break;
    } while ((stream_.avail_in > 0 || stream_.avail_out == 0) && !ended_);
    return true;
  }

  z_stream stream_{};
  bool ended_ = false;
  // Deflate only: whether raw deflate may still be tried, and the bytes
  // taken so far, to try it on.
  bool raw_fallback_ = false;
  std::string early_;
};

class BrotliStage final : public Stage {
 public:
  explicit BrotliStage(std::string name)
      : Stage(std::move(name)),
        state_(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
    if (state_ == nullptr) throw std::bad_alloc();
  }
  ~BrotliStage() override { BrotliDecoderDestroyInstance(state_); }

  bool Write(std::string_view piece, ByteSink& out) override {
    if (ended_) return true;  // what follows the end is left, as for gzip
    const auto* in = reinterpret_cast<const uint8_t*>(piece.data());
    size_t available_in = piece.size();
    for (;;) {
      auto* next_out = reinterpret_cast<uint8_t*>(output_);
      size_t available_out = sizeof output_;
      const BrotliDecoderResult result = BrotliDecoderDecompressStream(
          state_, &available_in, &in, &available_out, &next_out, nullptr);
      const size_t produced = sizeof output_ - available_out;
      if (produced > 0) out.Take(std::string_view(output_, produced));
      switch (result) {
        case BROTLI_DECODER_RESULT_ERROR:
          return false;
        case BROTLI_DECODER_RESULT_SUCCESS:
          ended_ = true;
          return true;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
          return true;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
          break;
      }
    }
  }

  bool Finished() const override { return ended_; }

 private:
  BrotliDecoderState* state_;
  bool ended_ = false;
};

class ZstdStage final : public Stage {
 public:
  explicit ZstdStage(std::string name)
      : Stage(std::move(name)), stream_(ZSTD_createDStream()) {
    if (stream_ == nullptr) throw std::bad_alloc();
  }
  ~ZstdStage() override { ZSTD_freeDStream(stream_); }

  bool Write(std::string_view piece, ByteSink& out) override {
    ZSTD_inBuffer in{piece.data(), piece.size(), 0};
    while (in.pos < in.size) {
      ZSTD_outBuffer buffer{output_, sizeof output_, 0};
      const size_t result = ZSTD_decompressStream(stream_, &buffer, &in);
      if (ZSTD_isError(result)) return false;
      if (buffer.pos > 0) out.Take(std::string_view(output_, buffer.pos));
      // 0: a frame ended here; another may follow.
      frame_ended_ = result == 0;
    }
    // Output may still be held inside with no input left to push it.
    for (;;) {
      ZSTD_outBuffer buffer{output_, sizeof output_, 0};
      const size_t result = ZSTD_decompressStream(stream_, &buffer, &in);
      if (ZSTD_isError(result)) return false;
      if (buffer.pos > 0) out.Take(std::string_view(output_, buffer.pos));
      if (result == 0) frame_ended_ = true;
      if (buffer.pos < buffer.size) break;
    }
    return true;
  }

  bool Finished() const override { return frame_ended_; }

 private:
  ZSTD_DStream* stream_;
  bool frame_ended_ = false;
};

std::string LowerCase(std::string_view coding) {
  std::string name(coding);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::unique_ptr<Stage> MakeStage(std::string_view coding) {
  const std::string name = LowerCase(coding);
  if (name == "gzip" || name == "x-gzip") {
    return std::make_unique<ZlibStage>(name, true);
  }
  if (name == "deflate") return std::make_unique<ZlibStage>(name, false);
  if (name == "br") return std::make_unique<BrotliStage>(name);
  if (name == "zstd") return std::make_unique<ZstdStage>(name);
  throw std::invalid_argument(std::string(coding));
}

// The codings in the order they were applied, each undone in turn from
// the last: each stage hands its output to the one before it.
class Chain final : public ContentDecoder {
 public:
  explicit Chain(std::vector<std::unique_ptr<Stage>> stages)
      : stages_(std::move(stages)) {}

  bool Write(std::string_view piece, ByteSink& out) override {
    return Feed(stages_.size() - 1, piece, out);
  }

  bool Finished() const override {
    for (const auto& stage : stages_) {
      if (!stage->Finished()) return false;
    }
    return true;
  }

  std::string failed_coding() const override {
    if (!failed_.empty()) return failed_;
    for (auto stage = stages_.rbegin(); stage != stages_.rend(); ++stage) {
      if (!(*stage)->Finished()) return (*stage)->name();
    }
    return {};
  }

 private:
  // Hands what stage `index` yields on to the stage applied before it.
  class Next final : public ByteSink {
   public:
    Next(Chain& chain, size_t index, ByteSink& out)
        : chain_(chain), index_(index), out_(out) {}
    void Take(std::string_view piece) override {
      if (!ok) return;
      ok = chain_.Feed(index_, piece, out_);
    }
    void Restart() override { out_.Restart(); }
    bool ok = true;

   private:
    Chain& chain_;
    size_t index_;
    ByteSink& out_;
  };

  bool Feed(size_t index, std::string_view piece, ByteSink& out) {
    Stage& stage = *stages_[index];
    bool ok;
    if (index == 0) {
      ok = stage.Write(piece, out);
    } else {
      Next next(*this, index - 1, out);
      ok = stage.Write(piece, next) && next.ok;
    }
    if (!ok && failed_.empty()) failed_ = stage.name();
    return ok;
  }

  std::vector<std::unique_ptr<Stage>> stages_;
  std::string failed_;
};

}  // namespace

std::unique_ptr<ContentDecoder> MakeContentDecoder(std::string_view codings) {
  std::vector<std::unique_ptr<Stage>> stages;
  while (!codings.empty()) {
    const size_t comma = codings.find(',');
    std::string_view coding = codings.substr(0, comma);
    codings.remove_prefix(comma == std::string_view::npos ? codings.size()
                                                          : comma + 1);
    const size_t first = coding.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    coding = coding.substr(first, coding.find_last_not_of(" \t") - first + 1);
    // Codings are named in any case (RFC 9110, 8.4.1). "none" is no
    // coding either: servers send it, and curl takes it so.
    const std::string name = LowerCase(coding);
    if (name == "identity" || name == "none") continue;
    stages.push_back(MakeStage(coding));
  }
  if (stages.empty()) return nullptr;
  return std::make_unique<Chain>(std::move(stages));
}

}  // namespace System::IO::Compression
