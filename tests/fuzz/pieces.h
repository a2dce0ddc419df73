// Decoding a body in pieces, cut where the body's own bytes say: the fuzzer
// varies the cuts along with the bytes.
#ifndef URLCAT_TESTS_FUZZ_PIECES_H_
#define URLCAT_TESTS_FUZZ_PIECES_H_

#include <string>
#include <string_view>

#include "platform/memory/byte_store.h"
#include "platform/text/body_decoder.h"

// The text of `body` written to the body decoder whole.
inline std::string DecodeWhole(std::string_view body) {
  System::ByteStore text;
  System::Text::BodyDecoder decoder(text);
  decoder.Write(body);
  decoder.Finish();
  return std::string(text.View());
}

// The text of `body` written to the body decoder in pieces of 1 to 8 bytes,
// each piece's length taken from a byte of `body` itself.
inline std::string DecodeInPieces(std::string_view body) {
  System::ByteStore text;
  System::Text::BodyDecoder decoder(text);
  size_t at = 0;
  for (size_t k = 0; at < body.size(); ++k) {
    const size_t length = static_cast<unsigned char>(body[k]) % 8 + 1;
    decoder.Write(body.substr(at, length));
    at += length;
  }
  decoder.Finish();
  return std::string(text.View());
}

#endif  // URLCAT_TESTS_FUZZ_PIECES_H_
