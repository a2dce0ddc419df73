#include "platform/fetch/body_intake.h"

#include <gtest/gtest.h>

#include <string>

#include "gzip.h"
#include "platform/base/exceptions.h"

namespace System::Net {
namespace {

using Result = BodyIntake::Result;

// Keeps what it is handed, and counts restarts.
class Reader final : public IO::ByteSink {
 public:
  void Take(std::string_view piece) override { text.append(piece); }
  void Restart() override {
    text.clear();
    ++restarts;
  }
  std::string text;
  int restarts = 0;
};

RequestLimits Limits(uint64_t max_body = 1 << 30) {
  RequestLimits limits;
  limits.max_body = {max_body, "the test's limit"};
  return limits;
}

TEST(BodyIntakeTest, HoldsWhileNobodyReadsThenPauses) {
  const RequestLimits limits = Limits();
  BodyIntake intake(limits);
  ASSERT_EQ(intake.Begin(""), Result::kTaken);
  const std::string piece(BodyIntake::kHoldMost / 2, 'a');
  EXPECT_EQ(intake.Take(piece), Result::kTaken);
  EXPECT_EQ(intake.Take(piece), Result::kTaken);
  // Enough held: the next piece waits for a reader, and is not counted.
  EXPECT_EQ(intake.Take("b"), Result::kPause);
  EXPECT_EQ(intake.taken(), BodyIntake::kHoldMost);

  Reader reader;
  intake.Attach(&reader);
  EXPECT_TRUE(intake.HandOverHeld());
  EXPECT_FALSE(intake.HandOverHeld()) << "handed over once";
  EXPECT_EQ(intake.Take("b"), Result::kTaken);
  EXPECT_EQ(reader.text, piece + piece + "b");
  EXPECT_EQ(intake.pieces(), 1u) << "held text is not a piece taken";
}

TEST(BodyIntakeTest, ABodyBegunAgainStartsTheReaderOver) {
  const RequestLimits limits = Limits();
  BodyIntake intake(limits);
  Reader reader;
  intake.Attach(&reader);
  intake.Begin("");
  intake.Take("first version, cut");
  intake.Begin("");
  intake.Take("second");
  EXPECT_EQ(reader.text, "second");
  EXPECT_EQ(reader.restarts, 1);
  EXPECT_EQ(intake.taken(), 6u);
}

TEST(BodyIntakeTest, CodingsAreUndoneAcrossPieces) {
  const std::string text(100000, 'x');
  const std::string coded = Gzip(text);
  const RequestLimits limits = Limits();
  BodyIntake intake(limits);
  Reader reader;
  intake.Attach(&reader);
  ASSERT_EQ(intake.Begin("gzip"), Result::kTaken);
  const size_t half = coded.size() / 2;
  intake.Take(std::string_view(coded).substr(0, half));
  EXPECT_FALSE(intake.Finished());
  intake.Take(std::string_view(coded).substr(half));
  EXPECT_TRUE(intake.Finished());
  EXPECT_EQ(reader.text, text);
  EXPECT_EQ(intake.taken(), coded.size()) << "counted as sent";
}

TEST(BodyIntakeTest, BadCodingsAreNamed) {
  const RequestLimits limits = Limits();
  BodyIntake unknown(limits);
  EXPECT_EQ(unknown.Begin("compress"), Result::kBadCoding);
  EXPECT_EQ(unknown.failed_coding(), "compress");

  BodyIntake corrupt(limits);
  ASSERT_EQ(corrupt.Begin("gzip"), Result::kTaken);
  EXPECT_EQ(corrupt.Take("this is not gzip"), Result::kBadCoding);
  EXPECT_EQ(corrupt.failed_coding(), "gzip");
}

TEST(BodyIntakeTest, TheLimitCountsTheDecodedBody) {
  const RequestLimits limits = Limits(1000);
  BodyIntake intake(limits);
  Reader reader;
  intake.Attach(&reader);
  intake.Begin("gzip");
  // A few dozen coded bytes would pass; 5000 decoded ones do not.
  EXPECT_THROW(intake.Take(Gzip(std::string(5000, 'y'))), OutOfMemoryException);
  EXPECT_THROW(intake.CheckLength(1001), OutOfMemoryException);
  EXPECT_NO_THROW(intake.CheckLength(1000));
}

}  // namespace
}  // namespace System::Net
