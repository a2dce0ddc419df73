#include "platform/io/text_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/base/exceptions.h"
#include "platform/memory/byte_store.h"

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

// Everything that can be read from `fd` until its writing end closes,
// read on a thread of its own, slowly, so that the writer meets a full pipe
// or socket.
class Drain {
 public:
  explicit Drain(int fd)
      : thread_([this, fd] {
          char chunk[65536];
          ssize_t got;
          while ((got = read(fd, chunk, sizeof chunk)) > 0) {
            received_.append(chunk, got);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
        }) {}
  const std::string& Finish() {
    thread_.join();
    return received_;
  }

 private:
  std::string received_;
  std::thread thread_;
};

TEST(TextWriterTest, StoredTextArrivesWholeWhereverItGoes) {
  // Text held in a memory file goes by splice into a pipe, by sendfile into
  // a file, and is copied where neither is taken (a file opened for
  // appending, a socket); it arrives whole every way, a non-blocking pipe
  // included.
  std::string text(3 << 20, 'x');
  for (size_t i = 0; i < text.size(); i += 4093) text[i] = static_cast<char>(i);
  ByteStore stored;
  stored.Append(text);
  ASSERT_GE(stored.fd(), 0);

  for (const bool non_blocking : {false, true}) {
    SCOPED_TRACE(non_blocking ? "non-blocking pipe" : "pipe");
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    if (non_blocking) {
      ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    }
    Drain drain(ends[0]);
    TextWriter(ends[1]).Write(stored);
    close(ends[1]);
    EXPECT_TRUE(drain.Finish() == text);
    close(ends[0]);
  }
  {
    SCOPED_TRACE("socket");
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    Drain drain(ends[0]);
    TextWriter(ends[1]).Write(stored);
    shutdown(ends[1], SHUT_WR);
    EXPECT_TRUE(drain.Finish() == text);
    close(ends[0]);
    close(ends[1]);
  }
  for (const int flags : {O_TRUNC, O_APPEND}) {
    SCOPED_TRACE(flags == O_APPEND ? "file opened for appending" : "file");
    char path[] = "/tmp/urlcat-writer-XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    const int out = open(path, O_WRONLY | O_CLOEXEC | flags);
    TextWriter(out).Write("before ");
    TextWriter(out).Write(stored);
    close(out);
    std::string written;
    char chunk[65536];
    ssize_t got;
    while ((got = read(file, chunk, sizeof chunk)) > 0)
      written.append(chunk, got);
    close(file);
    unlink(path);
    EXPECT_TRUE(written == "before " + text);
  }
}

}  // namespace
}  // namespace System::IO
