// gzip for the tests' bodies, by zlib: the coder that servers use, not the
// decoder under test.
#ifndef URLCAT_TESTS_SUPPORT_GZIP_H_
#define URLCAT_TESTS_SUPPORT_GZIP_H_

#include <zlib.h>

#include <string>
#include <string_view>

/// `text` as one gzip member, at zlib's best compression.
inline std::string Gzip(std::string_view text) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9,
               Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

#endif  // URLCAT_TESTS_SUPPORT_GZIP_H_
