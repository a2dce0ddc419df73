#include "platform/io/text_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/exceptions.h"

namespace System::IO {
namespace {

TEST(TextWriterTest, RefusedWritesThrow) {
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_THROW(TextWriter(full).Write("abc"), IOException);
  close(full);

  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  close(ends[1]);
  EXPECT_THROW(TextWriter(ends[1]).Write("abc"), IOException);
}

TEST(TextWriterTest, LargeWritesArriveWhole) {
  // A pipe takes 64 KiB at a time: the write must go on past partial
  // writes, and, when the pipe is non-blocking, past EAGAIN too.
  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking pipe" : "blocking pipe");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    if (non_blocking) {
      ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    }
    std::string text(4 << 20, 'x');
    for (size_t i = 0; i < text.size(); i += 4093)
      text[i] = static_cast<char>(i);
    std::string received;
    std::thread drain([&] {
      char chunk[65536];
      ssize_t got;
      while ((got = read(ends[0], chunk, sizeof chunk)) > 0) {
        received.append(chunk, got);
        // A slow reader, so that the writer finds the pipe full.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    TextWriter(ends[1]).Write(text);
    close(ends[1]);
    drain.join();
    close(ends[0]);
    EXPECT_TRUE(received == text);
  }
}

}  // namespace
}  // namespace System::IO
