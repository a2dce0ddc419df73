// The request's limits, set short, against loopback servers that stall or
// never stop sending.
#include "platform/request/curl_web_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "gzip.h"
#include "loopback.h"
#include "platform/base/exceptions.h"
#include "platform/io/stream_reader.h"

namespace System::Net {
namespace {

using std::chrono::milliseconds;

Target TargetOf(const std::string& address) {
  Target target;
  EXPECT_TRUE(ParseTarget(address, target)) << address;
  return target;
}

// The whole exchange, as a program makes it: the response, then its body
// read to the end.
void Fetch(WebRequest& request) {
  auto response = request.GetResponse();
  IO::StreamReader reader(response->GetResponseStream(), Text::Encoding::UTF8);
  reader.ReadToEnd();
}

// Serves each connection on 127.0.0.1 with `serve`, given the socket once
// the request's headers have been read.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(int)> serve)
      : serve_(std::move(serve)) {
    sockaddr_in address;
    listener_ = ListenOnLoopback(8, address);
    if (listener_ < 0) ADD_FAILURE() << "cannot listen on loopback";
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }

  ~LoopbackServer() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }

  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
  }

  // Waits until the client goes away, for at most ten seconds.
  static void WaitForHangUp(int client) {
    pollfd watch{client, POLLIN, 0};
    char sink[4096];
    for (int i = 0; i < 100; ++i) {
      if (poll(&watch, 1, 100) > 0 && read(client, sink, sizeof sink) <= 0)
        return;
    }
  }

  static bool Send(int client, const std::string& text) {
    return send(client, text.data(), text.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(text.size());
  }

 private:
  void Run() {
    for (;;) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::string request;
      char chunk[4096];
      ssize_t got;
      while (request.find("\r\n\r\n") == std::string::npos &&
             (got = read(client, chunk, sizeof chunk)) > 0) {
        request.append(chunk, got);
      }
      serve_(client);
      close(client);
    }
  }

  std::function<void(int)> serve_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

struct LimitCase {
  const char* name;
  std::function<void(int)> serve;
  std::function<void(WebRequest&)> limit;
  std::string failure;  // the kind expected
  std::string message;  // a part of its message
};

TEST(CurlWebRequestTest, LimitsEndTheRequestCleanly) {
  const auto timeout = [](WebRequest& r) { r.SetTimeout(milliseconds(300)); };
  const auto read_timeout = [](WebRequest& r) {
    r.SetReadWriteTimeout(milliseconds(300));
    r.SetFirstRetryWait(milliseconds(10));
  };
  const auto small_memory = [](WebRequest& r) { r.SetMaxBodyBytes(1 << 20); };
  const LimitCase cases[] = {
      {"stall before the headers", LoopbackServer::WaitForHangUp, timeout,
       "System.Net.WebException", "no response from 127.0.0.1 within 300 ms"},
      {"stall in the body",
       [](int client) {
         LoopbackServer::Send(
             client, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
         LoopbackServer::WaitForHangUp(client);
       },
       read_timeout, "System.Net.WebException",
       "no data from 127.0.0.1 for 300 ms; 3 of 10 bytes had arrived, after "
       "6 attempts."},
      {"a body that never ends",
       [](int client) {
         LoopbackServer::Send(
             client, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
         const std::string chunk =
             "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
         for (int i = 0; i < 1000 && LoopbackServer::Send(client, chunk); ++i) {
         }
       },
       small_memory, "System.OutOfMemoryException", "at most 1048576 bytes"},
      {"a compressed body that expands past the limit",
       [](int client) {
         const std::string bomb = Gzip(std::string(64 << 20, '\0'));
         LoopbackServer::Send(client,
                              "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                              "Content-Length: " +
                                  std::to_string(bomb.size()) + "\r\n\r\n" +
                                  bomb);
       },
       small_memory, "System.OutOfMemoryException", "at most 1048576 bytes"},
      {"a length past the limit",
       [](int client) {
         LoopbackServer::Send(
             client,
             "HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\nabc");
         LoopbackServer::WaitForHangUp(client);
       },
       small_memory, "System.OutOfMemoryException", "needs 10000000000 bytes"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.serve);
    CurlWebRequest request(TargetOf(server.Url()));
    c.limit(request);
    try {
      Fetch(request);
      ADD_FAILURE() << "no failure";
    } catch (const Exception& failure) {
      EXPECT_EQ(failure.TypeName(), c.failure);
      EXPECT_NE(failure.Message().find(c.message), std::string::npos)
          << failure.Message();
    }
  }
}

TEST(CurlWebRequestTest, ABodyThatStallsIsFetchedOn) {
  // The first connection stalls after three bytes; the second answers the
  // request for the rest.
  std::atomic<int> connections = 0;
  LoopbackServer server([&connections](int client) {
    if (++connections == 1) {
      LoopbackServer::Send(client,
                           "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n"
                           "ETag: \"x\"\r\nAccept-Ranges: bytes\r\n\r\nabc");
      LoopbackServer::WaitForHangUp(client);
    } else {
      LoopbackServer::Send(client,
                           "HTTP/1.1 206 Partial Content\r\n"
                           "Content-Range: bytes 3-9/10\r\n"
                           "Content-Length: 7\r\n\r\ndefghij");
    }
  });
  CurlWebRequest request(TargetOf(server.Url()));
  request.SetReadWriteTimeout(milliseconds(300));
  request.SetFirstRetryWait(milliseconds(10));
  const auto started = std::chrono::steady_clock::now();
  auto response = request.GetResponse();
  IO::StreamReader reader(response->GetResponseStream(), Text::Encoding::UTF8);
  EXPECT_EQ(reader.ReadToEnd().View(), "abcdefghij");
  EXPECT_EQ(connections, 2);
  // The limit fires when it runs out, not at the transfer loop's next
  // whole second: 300 ms, a 10 ms wait, and the rest. (Under qemu-user the
  // rest is too slow to tell.)
  const char* emulated = std::getenv("URLCAT_EMULATED");
  if (emulated == nullptr || *emulated != '1') {
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(800));
  }
}

TEST(CurlWebRequestTest, AConnectionNeverMadeTimesOutAsAConnection) {
  // A listener with a full backlog: Linux drops further SYNs, so a connect
  // neither succeeds nor fails until its time is up.
  sockaddr_in address;
  const int listener = ListenOnLoopback(0, address);
  ASSERT_GE(listener, 0);
  const socklen_t length = sizeof address;
  int fillers[3];
  for (int& filler : fillers) {
    filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(filler, reinterpret_cast<sockaddr*>(&address), length);
  }
  std::this_thread::sleep_for(milliseconds(100));
  const std::string port = std::to_string(ntohs(address.sin_port));

  CurlWebRequest request(TargetOf("http://127.0.0.1:" + port + "/"));
  request.SetTimeout(milliseconds(300));
  try {
    Fetch(request);
    ADD_FAILURE() << "no failure";
  } catch (const WebException& failure) {
    EXPECT_EQ(failure.Message(), "Could not connect to 127.0.0.1 port " + port +
                                     ": the connection timed out.");
  }
  for (const int filler : fillers) close(filler);
  close(listener);
}

}  // namespace
}  // namespace System::Net
