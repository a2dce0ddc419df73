/* The floors of a fetch: an HTTP/1.0 GET of http://HOST:PORT/PATH (HOST a
   dotted IPv4 address), no checks a real client needs, only what any
   client must do. Built static (bench/run), so that it pays no loader
   either.
     fetch URL          the body written to standard output as it arrives:
                        the least a small fetch can take
     fetch --hold URL   the body read into a memory file and then handed to
                        standard output in one piece (splice into a pipe,
                        sendfile elsewhere): the least a tool that must
                        hold the whole body before it writes, as urlcat
                        does, can take */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  const int hold = argc == 3 && strcmp(argv[1], "--hold") == 0;
  char host[64], path[1024] = "/";
  int port = 80;
  if (argc != 2 + hold ||
      sscanf(argv[1 + hold], "http://%63[0-9.]:%d%1023s", host, &port, path) < 2)
    return 2;
  struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons(port)};
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (inet_pton(AF_INET, host, &to.sin_addr) != 1 ||
      connect(s, (struct sockaddr*)&to, sizeof to) != 0)
    return 1;
  char request[1200];
  int n = snprintf(request, sizeof request, "GET %s HTTP/1.0\r\nHost: %s\r\n\r\n", path, host);
  if (write(s, request, n) != n) return 1;
  const int out = hold ? memfd_create("body", MFD_CLOEXEC) : 1;
  static char buffer[1 << 18];
  size_t held = 0;
  ssize_t got;
  int in_body = 0;
  while ((got = read(s, buffer + held, sizeof buffer - held)) > 0) {
    held += got;
    char* start = buffer;
    if (!in_body) {
      char* end = memmem(buffer, held, "\r\n\r\n", 4);
      if (end == NULL) continue;
      start = end + 4;
      in_body = 1;
    }
    if (write(out, start, buffer + held - start) < 0) return 1;
    held = 0;
  }
  if (got < 0 || !in_body) return 1;
  if (!hold) return 0;
  struct stat facts;
  off_t size = lseek(out, 0, SEEK_END), at = 0;
  const int into_pipe = fstat(1, &facts) == 0 && S_ISFIFO(facts.st_mode);
  while (at < size) {
    ssize_t sent = into_pipe ? splice(out, &at, 1, NULL, size - at, 0)
                             : sendfile(1, out, &at, size - at);
    if (sent <= 0) return 1;
  }
  return 0;
}
