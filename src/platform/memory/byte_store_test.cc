#include "platform/memory/byte_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <utility>

namespace System {
namespace {

// Bytes that show where each came from, in pieces of awkward sizes.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

void AppendInPieces(ByteStore& store, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size(); at += 40009) {
    store.Append(std::string_view(bytes).substr(at, 40009));
  }
}

TEST(ByteStoreTest, KeepsEveryByteWhereverItHoldsThem) {
  // Small text stays in the process; past the threshold it moves to a
  // memory file, what was held before going with it; under a file size
  // limit it stays in the process at any size.
  const struct {
    const char* name;
    size_t size;
    bool file_size_limit;
    bool in_memory_file;
  } cases[] = {
      {"small", 1000, false, false},
      {"just past the threshold", 64 * 1024 + 1, false, true},
      {"large", 5 << 20, false, true},
      {"large, under ulimit -f", 5 << 20, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    if (c.file_size_limit) {
      rlimit limited = saved;
      limited.rlim_cur = 1 << 20;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    const std::string bytes = Pattern(c.size);
    ByteStore store;
    AppendInPieces(store, bytes);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(store.fd() >= 0, c.in_memory_file);
    EXPECT_EQ(store.size(), bytes.size());
    EXPECT_TRUE(store.View() == bytes);
    // A move takes the bytes along, and a view made before it stays good
    // only on the store that has them.
    ByteStore moved(std::move(store));
    EXPECT_TRUE(moved.View() == bytes);
    store = std::move(moved);
    store.Append("tail");
    EXPECT_TRUE(store.View() == bytes + "tail");
  }
}

}  // namespace
}  // namespace System
