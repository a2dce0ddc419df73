#include "platform/fetch/body_intake.h"

#include <stdexcept>

namespace System::Net {

// Hands what the decoder yields on.
class BodyIntake::Decoded final : public IO::ByteSink {
 public:
  explicit Decoded(BodyIntake& intake) : intake_(intake) {}
  void Take(std::string_view piece) override { intake_.Forward(piece); }
  void Restart() override {}

 private:
  BodyIntake& intake_;
};

BodyIntake::Result BodyIntake::Begin(std::string_view codings) {
  if (begun_) {
    // The whole body again. Nothing was written, so nothing is lost: the
    // text so far goes, and the body is taken from its start.
    held_ = Buffer();
    if (reader_ != nullptr) reader_->Restart();
  }
  begun_ = true;
  taken_ = 0;
  decoded_ = 0;
  decoder_.reset();
  unknown_coding_.clear();
  try {
    decoder_ = IO::Compression::MakeContentDecoder(std::string(codings));
  } catch (const std::invalid_argument& unknown) {
    unknown_coding_ = unknown.what();
    return Result::kBadCoding;
  }
  return Result::kTaken;
}

BodyIntake::Result BodyIntake::Take(std::string_view piece) {
  if (reader_ == nullptr && held_.size() >= kHoldMost) return Result::kPause;
  taken_ += piece.size();
  if (!decoder_) {
    Forward(piece);
    return Result::kTaken;
  }
  Decoded decoded(*this);
  return decoder_->Write(piece, decoded) ? Result::kTaken : Result::kBadCoding;
}

void BodyIntake::CheckLength(uint64_t length) const {
  if (length > limits_.max_body.bytes) limits_.ThrowBodyTooLarge(length);
}

std::string BodyIntake::failed_coding() const {
  if (!unknown_coding_.empty()) return unknown_coding_;
  return decoder_ ? decoder_->failed_coding() : std::string();
}

bool BodyIntake::HandOverHeld() {
  if (held_.size() == 0 || reader_ == nullptr) return false;
  // What came before anyone read goes first, and its memory with it.
  reader_->Take(held_.view());
  held_ = Buffer();
  return true;
}

void BodyIntake::Forward(std::string_view piece) {
  if (piece.empty()) return;
  if (piece.size() > limits_.max_body.bytes - decoded_) {
    limits_.ThrowBodyTooLarge(0);
  }
  decoded_ += piece.size();
  if (reader_ == nullptr) {
    held_.Append(piece.data(), piece.size());
  } else {
    ++pieces_;
    reader_->Take(piece);
  }
}

}  // namespace System::Net
