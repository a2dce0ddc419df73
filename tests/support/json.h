// Just enough JSON for test data: objects, arrays, strings, true, false,
// null and numbers (kept as their text). Strings come out as UTF-8, a lone
// surrogate as U+FFFD (as a browser's string turns into a URL's).
#ifndef URLCAT_TESTS_SUPPORT_JSON_H_
#define URLCAT_TESTS_SUPPORT_JSON_H_

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "put_utf8.h"

struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // a string's value, a number's digits
  std::vector<Json> items;
  std::map<std::string, Json> members;

  bool Has(const std::string& key) const { return members.count(key) > 0; }
  /// The member `key`; a null one when there is none.
  const Json& operator[](const std::string& key) const {
    static const Json kNone;
    const auto found = members.find(key);
    return found == members.end() ? kNone : found->second;
  }
  bool IsNull() const { return kind == Kind::kNull; }
};

namespace json_detail {

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  Json Value() {
    Skip();
    Json value;
    const char c = Peek();
    if (c == '{') {
      value.kind = Json::Kind::kObject;
      ++at_;
      if (SkipThen('}')) return value;
      do {
        Skip();
        std::string key = String();
        Skip();
        Expect(':');
        value.members[key] = Value();
        Skip();
      } while (SkipThen(','));
      Expect('}');
    } else if (c == '[') {
      value.kind = Json::Kind::kArray;
      ++at_;
      if (SkipThen(']')) return value;
      do {
        value.items.push_back(Value());
        Skip();
      } while (SkipThen(','));
      Expect(']');
    } else if (c == '"') {
      value.kind = Json::Kind::kString;
      value.text = String();
    } else if (Word("true") || Word("false")) {
      value.kind = Json::Kind::kBool;
      value.boolean = c == 't';
    } else if (Word("null")) {
    } else {
      value.kind = Json::Kind::kNumber;
      while (at_ < text_.size() &&
             std::string("+-.0123456789eE").find(text_[at_]) !=
                 std::string::npos) {
        value.text += text_[at_++];
      }
      if (value.text.empty()) Fail("a value");
    }
    return value;
  }

  void End() {
    Skip();
    if (at_ != text_.size()) Fail("the end");
  }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw std::runtime_error("JSON: expected " + std::string(what) + " at " +
                             std::to_string(at_));
  }
  char Peek() { return at_ < text_.size() ? text_[at_] : '\0'; }
  void Skip() {
    while (at_ < text_.size() &&
           std::string(" \t\r\n").find(text_[at_]) != std::string::npos) {
      ++at_;
    }
  }
  bool SkipThen(char c) {
    Skip();
    if (Peek() != c) return false;
    ++at_;
    return true;
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string(1, c).c_str());
    ++at_;
  }
  bool Word(const char* word) {
    const std::string w(word);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }
  uint32_t Hex4() {
    if (at_ + 4 > text_.size()) Fail("four hex digits");
    const uint32_t value =
        static_cast<uint32_t>(std::stoul(text_.substr(at_, 4), nullptr, 16));
    at_ += 4;
    return value;
  }
  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) Fail("a closing quote");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = text_[at_++];
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t unit = Hex4();
          if (unit >= 0xD800 && unit < 0xDC00 &&
              text_.compare(at_, 2, "\\u") == 0) {
            const size_t back = at_;
            at_ += 2;
            const uint32_t low = Hex4();
            if (low >= 0xDC00 && low < 0xE000) {
              unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            } else {
              at_ = back;
            }
          }
          if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
          PutUtf8(out, static_cast<char32_t>(unit));
          break;
        }
        default:
          out += e;
      }
    }
  }

  const std::string& text_;
  size_t at_ = 0;
};

}  // namespace json_detail

/// The JSON document in the file at `path`. Throws std::runtime_error when
/// it cannot be read or parsed.
inline Json ReadJsonFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << file.rdbuf();
  const std::string document = text.str();
  json_detail::Parser parser(document);
  Json value = parser.Value();
  parser.End();
  return value;
}

#endif  // URLCAT_TESTS_SUPPORT_JSON_H_
