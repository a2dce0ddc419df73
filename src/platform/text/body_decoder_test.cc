/*
 * Checks that bytes decode to the expected UTF-8 text whole, in pieces and under each kernel set
 * this processor supports. The suites are parameterized over Supported(), and their fixture swaps
 * the process-wide active implementation before a test and puts the earlier one back afterwards.
 * Decode and DecodeInPieces drive a BodyDecoder through Write and Finish; their results are
 * compared with literal bytes, with text built by the small encoders here, or with the same body
 * decoded whole. FindInvalidUtf8 is also tested directly.
 */
#include "platform/text/body_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/implementation.h"
#include "platform/text/utf8.h"
#include "put_utf8.h"

namespace System::Text {
namespace {

using detail::Implementation;

// The decoders' tests run once with each implementation this processor
// can run, so that the plain code is tested where a faster one would
// otherwise take its place.
class EachImplementation
    : public testing::TestWithParam<const Implementation*> {
 protected:
  void SetUp() override { detail::SetActiveImplementation(*GetParam()); }
  void TearDown() override { detail::SetActiveImplementation(active_); }

 private:
  // Read while the fixture is constructed, before SetUp makes its switch. It refers to the
  // implementation itself, not to the setting, so the switch does not change it and TearDown can
  // restore the earlier choice.
  const Implementation& active_ = detail::ActiveImplementation();
};

// The pointers stay valid because they lead into the static table behind Implementations(). Its
// plain entry is supported everywhere, so the list is not empty and each suite gets at least one
// instance.
std::vector<const Implementation*> Supported() {
  std::vector<const Implementation*> supported;
  for (const Implementation& implementation : detail::Implementations()) {
    if (implementation.supported()) supported.push_back(&implementation);
  }
  return supported;
}

// The name becomes part of the test's name, where gtest takes only letters, digits and
// underscores; an implementation's name has to keep to that.
std::string NameOf(const testing::TestParamInfo<const Implementation*>& info) {
  return info.param->name;
}

// A TEST_P suite runs only through an instantiation of its own, so a new fixture here needs one
// below as well.
class DecodeBodyTest : public EachImplementation {};
class BodyDecoderTest : public EachImplementation {};
class FindInvalidUtf8Test : public EachImplementation {};
INSTANTIATE_TEST_SUITE_P(, DecodeBodyTest, testing::ValuesIn(Supported()),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(, BodyDecoderTest, testing::ValuesIn(Supported()),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(, FindInvalidUtf8Test, testing::ValuesIn(Supported()),
                         NameOf);

using std::string_literals::operator""s;

const std::string kFffd = "\xEF\xBF\xBD";

// `bytes` decoded in the pieces that `cuts` (ascending offsets) make.
std::string DecodeInPieces(std::string_view bytes,
                           const std::vector<size_t>& cuts) {
  // Declared before the decoder, which keeps a pointer to it.
  ByteStore text;
  BodyDecoder decoder(text);
  size_t from = 0;
  for (const size_t cut : cuts) {
    // Two equal cuts make an empty piece: {3, 3} writes three bytes, then none, then the rest.
    decoder.Write(bytes.substr(from, cut - from));
    from = cut;
  }
  // The text is complete only after Finish, which turns the bytes still held back into U+FFFD and
  // flushes what is staged.
  decoder.Write(bytes.substr(from));
  decoder.Finish();
  return std::string(text.View());
}

std::string Decode(std::string_view bytes) { return DecodeInPieces(bytes, {}); }

std::string Utf8Of(char32_t c) {
  std::string out;
  PutUtf8(out, c);
  return out;
}

// Writes 0xD83D as D8 3D in big-endian order and as 3D D8 in little-endian order.
void PutUnit(std::string& out, char16_t unit, bool big_endian) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  out += big_endian ? high : low;
  out += big_endian ? low : high;
}

std::string Utf16Of(char32_t c, bool big_endian) {
  std::string out;
  if (c < 0x10000) {
    PutUnit(out, static_cast<char16_t>(c), big_endian);
  } else {
    // Past U+FFFF, what is left after taking off 0x10000 splits into ten high and ten low bits:
    // U+1F600 leaves 0xF600, whose high bits 0x3D give D83D and low bits 0x200 give DE00.
    PutUnit(out, static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
            big_endian);
    PutUnit(out, static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)),
            big_endian);
  }
  return out;
}

struct DecodeCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST_P(DecodeBodyTest, ByteOrderMarks) {
  // A literal is split after a hex escape when the next letter is also a hex digit, since \xBFabc
  // would be read as one escape. Inputs with NULs need an explicit length or the s suffix, or they
  // would end at the first NUL.
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"no mark", "abc", "abc"},
      {"utf-8 mark dropped",
       "\xEF\xBB\xBF"
       "abc",
       "abc"},
      {"utf-8 mark alone", "\xEF\xBB\xBF", ""},
      {"utf-8 mark twice keeps the second", "\xEF\xBB\xBF\xEF\xBB\xBF",
       "\xEF\xBB\xBF"},
      {"utf-8 mark later is text", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"utf-16le mark",
       std::string("\xFF\xFE"
                   "a\0b\0",
                   6),
       "ab"},
      {"utf-16be mark", std::string("\xFE\xFF\0a\0b", 6), "ab"},
      {"utf-16le mark alone", "\xFF\xFE", ""},
      {"utf-16le non-ascii", "\xFF\xFE\xE9\x00\x16\x04"s, "\xC3\xA9\xD0\x96"},
      // Only the three marks are known: FF FE 00 00 is UTF-16LE with a NUL.
      {"utf-32le mark read as utf-16le", std::string("\xFF\xFE\0\0", 4),
       std::string("\0", 1)},
      {"utf-8 mark then bad byte", "\xEF\xBB\xBF\xFF", kFffd},
      {"partial utf-8 mark", "\xEF\xBB", kFffd},
  };
  // Bodies under three bytes get their form only in Finish: FF FE alone leaves nothing, while EF
  // BB is no whole mark and becomes one cut-off sequence, hence one U+FFFD.
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.input), c.expected);
  }
}

// One U+FFFD stands for the longest beginning of a well-formed sequence, or for a single byte
// where there is none. F1 80 80 E1 80 C2 thus gives three, for three, two and one bytes. E0 80 AF
// also gives three: 80 may not follow E0, and neither 80 nor AF can start a sequence.
std::vector<DecodeCase> MaximalSubpartCases() {
  const std::string r = kFffd;
  return {
      {"valid multi-byte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation",
       "a\x80"
       "b",
       "a" + r + "b"},
      {"two continuations", "\x80\xBF", r + r},
      {"unicode table 3-8 example",
       "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
      {"overlong two-byte", "\xC0\xAF", r + r},
      {"overlong three-byte", "\xE0\x80\xAF", r + r + r},
      {"overlong four-byte", "\xF0\x80\x80\xAF", r + r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"F5 lead", "\xF5\x80", r + r},
      {"FE and FF", "a\xFE\xFF", "a" + r + r},
      {"truncated three-byte at end", "x\xE2\x82", "x" + r},
      {"truncated four-byte at end", "\xF0\x9F\x98", r},
      {"truncated then ascii",
       "\xE2\x82"
       "a",
       r + "a"},
      {"a lead cut short by a whole sequence", "\xE0\xD0\xB8\xF0\xC3\xA9",
       r + "\xD0\xB8" + r + "\xC3\xA9"},
      {"a lead cut short by another's subpart", "\xF0\x9F\xE2\x82\xC3",
       r + r + r},
      {"last scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"nul passes", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
}

TEST_P(DecodeBodyTest, Utf8MaximalSubparts) {
  for (const DecodeCase& c : MaximalSubpartCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.input), c.expected);
  }
}

TEST_P(DecodeBodyTest, Utf8ErrorsAcrossVectorBlocks) {
  // The validator works in 64-byte blocks: the same cases, placed so that
  // they straddle a block's edge or sit at the very end.
  const std::string before = "\xD0\x96";  // a two-byte letter
  for (const DecodeCase& c : MaximalSubpartCases()) {
    // The two bytes of `before` count too: with `at` 62, the case begins at offset 64 of the body.
    for (size_t at : {0, 61, 62, 63, 64, 65, 127, 130}) {
      for (size_t after : {0, 1, 100}) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at) +
                     ", followed by " + std::to_string(after));
        const std::string head = before + std::string(at, 'a');
        const std::string tail(after, 'b');
        // The expected text holds for each tail, because a 'b' ends a truncated sequence just as
        // the body's end does: one U+FFFD either way.
        EXPECT_EQ(Decode(head + c.input + tail), head + c.expected + tail);
      }
    }
  }
}

TEST_P(DecodeBodyTest, Utf16Surrogates) {
  const std::string r = kFffd;
  const std::string le = "\xFF\xFE";
  const std::string be = "\xFE\xFF";
  // In the little-endian rows 3D D8 is the lead D83D and 00 DE the trail DE00, together U+1F600. A
  // lead without its trail costs one U+FFFD, and the unit after it is read afresh, so a second
  // lead can still find its trail.
  const DecodeCase cases[] = {
      {"pair", le + "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"pair big-endian", be + "\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
      {"lead then letter", le + "\x3D\xD8" + std::string("a\0", 2), r + "a"},
      {"lead then lead then trail", le + "\x3D\xD8\x3D\xD8\x00\xDE"s,
       r + "\xF0\x9F\x98\x80"},
      {"lone trail", le + "\x00\xDE"s, r},
      {"lead at end", le + "\x3D\xD8", r},
      {"odd final byte", le + std::string("a\0", 2) + "b", "a" + r},
      {"lead then odd final byte: one replacement", le + "\x3D\xD8" + "b", r},
      {"odd single byte", le + "b", r},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.input), c.expected);
  }
}

TEST_P(DecodeBodyTest, LegacyBytesAmongAsciiAcrossVectorBlocks) {
  // Latin-1 read as UTF-8: bytes of 0x80 and above among ASCII, each a
  // U+FFFD of its own, go eight at a time; every spacing of them, at every
  // place in a block, and next to a real two-byte letter.
  for (size_t gap : {1, 2, 3, 7, 8, 9}) {
    for (size_t at = 0; at < 24; ++at) {
      SCOPED_TRACE("a bad byte every " + std::to_string(gap + 1) +
                   " bytes, from " + std::to_string(at));
      std::string input(at, 'a');
      std::string expected(at, 'a');
      for (int i = 0; i < 12; ++i) {
        // E9 is a lead without its continuation bytes and 80 a continuation byte without a lead.
        // The gap is at least one letter, so no two of them touch and each is a bad part alone.
        input += (i % 2 == 0 ? "\xE9" : "\x80") + std::string(gap, 'b');
        expected += kFffd + std::string(gap, 'b');
      }
      // Here two bytes of 0x80 and above stand side by side, where decoding of lone bytes has to
      // stop; they must come out as one letter, not as two U+FFFD.
      input += "\xC3\xA9z";
      expected += "\xC3\xA9z";
      EXPECT_EQ(Decode(input), expected);
    }
  }
}

TEST_P(DecodeBodyTest, Utf16SurrogatesAcrossVectorBlocks) {
  // UTF-16 goes eight units at a time where a block holds no surrogate: the
  // same surrogate cases, after a run of one-, two- and three-byte letters
  // that puts them at every place in a block, in both byte orders.
  const std::string r = kFffd;
  struct Utf16Case {
    const char* name;
    std::u16string units;
    bool odd_byte;  // one byte more at the very end
    std::string expected;
  } cases[] = {
      {"pair", u"\xD83D\xDE00", false, "\xF0\x9F\x98\x80"},
      {"lead then letter", u"\xD83Dz", false, r + "z"},
      {"lead then lead then trail", u"\xD83D\xD83D\xDE00", false,
       r + "\xF0\x9F\x98\x80"},
      {"lone trail", u"\xDE00", false, r},
      {"lone lead", u"\xD83D", false, r},
      {"odd final byte", u"z", true, "z" + r},
      {"lead then odd final byte", u"\xD83D", true, r},
  };
  // One unit each, but one, two and three bytes in UTF-8, so the output does not advance in step
  // with the input.
  const std::u16string letters = u"a\u00E9\u65E5";
  for (const bool big_endian : {false, true}) {
    for (const Utf16Case& c : cases) {
      // Up to 24 letters move the case through three blocks of eight units.
      for (size_t before = 0; before <= 24; ++before) {
        for (size_t after : {0, 1, 9}) {
          // The odd byte must stay last: a unit after it would lend it a byte and shift all that
          // follows.
          if (c.odd_byte && after > 0) continue;
          SCOPED_TRACE(std::string(c.name) + (big_endian ? " BE" : " LE") +
                       " after " + std::to_string(before) + " letters, " +
                       std::to_string(after) + " after");
          std::string input = big_endian ? "\xFE\xFF" : "\xFF\xFE";
          std::string expected;
          for (size_t i = 0; i < before; ++i) {
            const char16_t letter = letters[i % letters.size()];
            PutUnit(input, letter, big_endian);
            expected += Utf8Of(letter);
          }
          for (char16_t unit : c.units) PutUnit(input, unit, big_endian);
          if (c.odd_byte) input += 'b';
          expected += c.expected;
          for (size_t i = 0; i < after; ++i) PutUnit(input, u'q', big_endian);
          expected += std::string(after, 'q');
          EXPECT_EQ(Decode(input), expected);
        }
      }
    }
  }
}

TEST_P(DecodeBodyTest, EveryScalarValueRoundTrips) {
  std::string utf8;
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values and have no UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // U+0000 comes first, so U+FEFF, the mark's own character, stands mid-body and must survive as
    // text.
    utf8 += Utf8Of(c);
    utf16le += Utf16Of(c, false);
    utf16be += Utf16Of(c, true);
  }
  // Compared inside EXPECT_TRUE, so that a failure does not print strings of over four million
  // bytes.
  EXPECT_TRUE(Decode(utf8) == utf8);
  EXPECT_TRUE(Decode(utf16le) == utf8);
  EXPECT_TRUE(Decode(utf16be) == utf8);
}

TEST_P(BodyDecoderTest, PiecesDecodeAsTheWholeWhereverTheyAreCut) {
  // Every way of cutting each body into two and into three pieces (and
  // into single bytes) gives the text of the whole: sequences, surrogate
  // pairs, odd bytes and byte-order marks split between pieces, and bad
  // parts beside the cuts.
  const std::string letters = "a\xD0\x96\xE6\x97\xA5\xF0\x9F\xA6\x8A";
  const std::string pair_le = "\x3D\xD8\x8A\xDE";  // U+1F68A
  const struct {
    const char* name;
    std::string body;
  } cases[] = {
      {"well-formed UTF-8", letters + letters},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + letters},
      {"a bad byte", letters + "\xFF" + letters},
      {"a sequence cut short by another", "\xE6\x97\xE6\x97\xA5z"},
      {"a bad second byte", "\xE0\x80\x80\xF4\x90\x80\x80"},
      {"cut short at the end", letters + "\xF0\x9F\xA6"},
      {"a mark cut short", "\xEF\xBB"},
      {"legacy bytes",
       "caf\xE9 cr\xE8me br\xFBl\xE9"
       "e"},
      {"UTF-16LE", "\xFF\xFE" + pair_le + "a\0"s + pair_le},
      {"UTF-16BE", "\xFE\xFF\xD8\x3D\xDE\x8A\0a"s},
      {"UTF-16LE, lone leads",
       "\xFF\xFE\x3D\xD8\x3D\xD8\x3D\xD8"
       "a\0"s},
      {"UTF-16LE, a lead and an odd byte", "\xFF\xFE" + pair_le + "\x3D\xD8z"},
      {"UTF-16LE, a lone trail", "\xFF\xFE\x8A\xDE" + pair_le},
      {"a UTF-16 mark alone", "\xFF\xFE"},
      {"one byte", "\xFF"},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only agreement with the whole is checked here; whether the whole is right is for
    // DecodeBodyTest.
    const std::string whole = Decode(c.body);
    std::vector<size_t> bytes;
    for (size_t i = 1; i < c.body.size(); ++i) bytes.push_back(i);
    EXPECT_EQ(DecodeInPieces(c.body, bytes), whole) << "byte by byte";
    for (size_t first = 0; first <= c.body.size(); ++first) {
      // Starting at `first` includes empty pieces and plain two-way cuts. A body of three bytes
      // gives ten pairs of cuts.
      for (size_t second = first; second <= c.body.size(); ++second) {
        EXPECT_EQ(DecodeInPieces(c.body, {first, second}), whole)
            << "cut at " << first << " and " << second;
      }
    }
  }
}

TEST_P(BodyDecoderTest, LargeTextIsTheSameInPieces) {
  // Past the memory file's threshold and across UTF-16's steps, with bad
  // parts here and there.
  std::string utf8;
  std::string utf16 = "\xFF\xFE";
  for (int i = 0; i < 50000; ++i) {
    // Every 997th letter, the first included, lacks its last byte: 51 bad parts in all. The UTF-16
    // body has 50 lone leads and 199902 bytes, enough to pass three 64 KiB steps.
    utf8 += i % 997 == 0 ? "\xE6\x97" : "\xE6\x97\xA5";
    utf16 += i % 1009 == 0 ? "\x3D\xD8" : "\x3D\xD8\x8A\xDE";
  }
  for (const std::string& body : {utf8, utf16}) {
    const std::string whole = Decode(body);
    // The odd sizes cut UTF-16 units in half; 65536 is exactly one decoding step and 100003 more
    // than one.
    for (size_t piece : {1000, 4093, 65536, 100003}) {
      SCOPED_TRACE(piece);
      std::vector<size_t> cuts;
      for (size_t at = piece; at < body.size(); at += piece) cuts.push_back(at);
      EXPECT_TRUE(DecodeInPieces(body, cuts) == whole);
    }
  }
}

TEST_P(FindInvalidUtf8Test, FindsTheFirstBadByteAroundTheAsciiFastPath) {
  // Bad bytes just before, at and after the 32-byte blocks of the fast path.
  for (size_t at : {0, 1, 7, 8, 31, 32, 33, 63, 64, 100}) {
    SCOPED_TRACE(at);
    // Four blocks of 32 bytes and two bytes over.
    std::string text(130, 'a');
    text[at] = '\xFF';
    EXPECT_EQ(FindInvalidUtf8(text), at);
    text[at] = 'a';
    // With no bad byte, the result is the text's size.
    EXPECT_EQ(FindInvalidUtf8(text), text.size());
  }
}

}  // namespace
}  // namespace System::Text
