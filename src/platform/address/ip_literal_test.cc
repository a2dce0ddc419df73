#include "platform/address/ip_literal.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace System::Net {
namespace {

TEST(IpLiteralTest, Ipv4AsInetPtonReadsIt) {
  using Bytes = std::array<uint8_t, 4>;
  const struct {
    const char* text;
    std::optional<Bytes> expected;
  } kCases[] = {
      {"192.0.2.1", Bytes{192, 0, 2, 1}},
      {"0.0.0.0", Bytes{0, 0, 0, 0}},
      {"255.255.255.255", Bytes{255, 255, 255, 255}},
      {"256.0.0.1", std::nullopt},
      {"01.2.3.4", std::nullopt},  // a leading zero, octal elsewhere
      {"1.2.3", std::nullopt},
      {"1.2.3.4.5", std::nullopt},
      {"1.2.3.4.", std::nullopt},
      {".1.2.3", std::nullopt},
      {"1..2.3", std::nullopt},
      {"1.2.3.a", std::nullopt},
      {"0x7f.0.0.1", std::nullopt},
      {"2130706433", std::nullopt},
      {" 1.2.3.4", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIpv4(c.text), c.expected);
  }
}

TEST(IpLiteralTest, Ipv6AsInetPtonReadsIt) {
  using Bytes = std::array<uint8_t, 16>;
  const struct {
    const char* text;
    std::optional<Bytes> expected;
  } kCases[] = {
      {"::1", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"::", Bytes{}},
      {"2001:db8::8:800:200c:417a",
       Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0x08, 0x08, 0, 0x20, 0x0c,
             0x41, 0x7a}},
      {"2001:DB8:0:0:8:800:200C:417A",
       Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0x08, 0x08, 0, 0x20, 0x0c,
             0x41, 0x7a}},
      {"fe80::", Bytes{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"::ffff:192.0.2.1",
       Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}},
      {"1:2:3:4:5:6:1.2.3.4",
       Bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}},
      {"1::8", Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}},
      {"1:2:3:4:5:6:7:8",
       Bytes{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
      {"1:2:3:4:5:6:7:8:9", std::nullopt},
      {"1:2:3:4:5:6:7::8", std::nullopt},  // "::" for no group at all
      {"1:2:3:4:5:6:7", std::nullopt},
      {"1::2::3", std::nullopt},
      {":1::2", std::nullopt},
      {"1::2:", std::nullopt},
      {"12345::", std::nullopt},
      {"::g", std::nullopt},
      {"::1.2.3", std::nullopt},
      {"::1.2.3.4:5", std::nullopt},
      {"1:2:3:4:5:6:7:1.2.3.4", std::nullopt},
      {"[::1]", std::nullopt},
      {"::1%eth0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIpv6(c.text), c.expected);
  }
}

}  // namespace
}  // namespace System::Net
