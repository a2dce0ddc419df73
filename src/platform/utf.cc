#include "platform/utf.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace System::Text {
namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr char32_t kReplacement = 0xFFFD;

// Returns the length of the well-formed sequence at p, or 0 when it is
// ill-formed; then *subpart is the length of its maximal subpart (the bytes
// that one U+FFFD stands for). The bounds are those of the WHATWG decoder,
// which rule out overlongs, surrogates and values above U+10FFFF.
inline size_t Sequence(const unsigned char* p, const unsigned char* end,
                       size_t* subpart) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  size_t needed;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    *subpart = 1;
    return 0;
  }
  for (size_t i = 1; i <= needed; ++i) {
    if (p + i >= end || p[i] < lower || p[i] > upper) {
      *subpart = i;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

inline char* PutUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | (c >> 6));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (c >> 12));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (c >> 18));
    *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool StartsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

}  // namespace

const Encoding Encoding::UTF8("utf-8");

size_t FindInvalidUtf8(std::string_view bytes) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const auto* p = begin;
  while (p < end) {
    // Most text is mostly ASCII: skip it 32 bytes at a time.
    while (end - p >= 32 &&
           ((Load64(p) | Load64(p + 8) | Load64(p + 16) | Load64(p + 24)) &
            kHighBits) == 0) {
      p += 32;
    }
    if (p == end) break;
    if (*p < 0x80) {
      ++p;
      continue;
    }
    size_t subpart;
    const size_t length = Sequence(p, end, &subpart);
    if (length == 0) return static_cast<size_t>(p - begin);
    p += length;
  }
  return bytes.size();
}

void DecodeUtf8(std::string_view bytes, Buffer& out) {
  // Each input byte yields at most three output bytes (a lone bad byte
  // becomes EF BF BD), so one reservation covers the whole decode.
  if (bytes.size() > SIZE_MAX / 3) throw std::bad_alloc();
  char* const start = out.PrepareAppend(bytes.size() * 3);
  char* o = start;
  while (!bytes.empty()) {
    const size_t valid = FindInvalidUtf8(bytes);
    std::memcpy(o, bytes.data(), valid);
    o += valid;
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t subpart = 1;
    Sequence(p, p + bytes.size(), &subpart);
    o = PutUtf8(o, kReplacement);
    bytes.remove_prefix(subpart);
  }
  out.Commit(static_cast<size_t>(o - start));
}

void DecodeUtf16(std::string_view bytes, bool big_endian, Buffer& out) {
  // A code unit (two bytes) yields at most three bytes of UTF-8; a pair
  // (four bytes) yields four; the trailing odd byte one U+FFFD.
  if (bytes.size() / 2 > SIZE_MAX / 3 - 1) throw std::bad_alloc();
  char* const start = out.PrepareAppend(bytes.size() / 2 * 3 + 3);
  char* o = start;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  char32_t lead = 0;
  size_t i = 0;
  for (; i + 1 < n; i += 2) {
    const char32_t unit =
        big_endian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
    if (lead != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        o = PutUtf8(o, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        lead = 0;
        continue;
      }
      // The lead stays unpaired; the unit is decoded on its own below.
      o = PutUtf8(o, kReplacement);
      lead = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      o = PutUtf8(o, kReplacement);
    } else {
      o = PutUtf8(o, unit);
    }
  }
  if (lead != 0 || i < n) o = PutUtf8(o, kReplacement);
  out.Commit(static_cast<size_t>(o - start));
}

String DecodeBody(Buffer bytes) {
  const std::string_view all = bytes.view();
  if (StartsWith(all, "\xFF\xFE") || StartsWith(all, "\xFE\xFF")) {
    Buffer text;
    DecodeUtf16(all.substr(2), all[0] == '\xFE', text);
    return String(std::move(text), 0);
  }
  const size_t offset = StartsWith(all, "\xEF\xBB\xBF") ? 3 : 0;
  const std::string_view utf8 = all.substr(offset);
  if (FindInvalidUtf8(utf8) == utf8.size()) {
    return String(std::move(bytes), offset);
  }
  Buffer text;
  DecodeUtf8(utf8, text);
  return String(std::move(text), 0);
}

}  // namespace System::Text
