/* The floor of a small fetch: an HTTP/1.0 GET of http://HOST:PORT/PATH
   (HOST a dotted IPv4 address), its body written to standard output as it
   arrives. No checks a real client needs: only what any client must do.
   Built static (bench/run), so that it pays no loader either. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  char host[64], path[1024] = "/";
  int port = 80;
  if (argc != 2 || sscanf(argv[1], "http://%63[0-9.]:%d%1023s", host, &port, path) < 2)
    return 2;
  struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons(port)};
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (inet_pton(AF_INET, host, &to.sin_addr) != 1 ||
      connect(s, (struct sockaddr*)&to, sizeof to) != 0)
    return 1;
  char request[1200];
  int n = snprintf(request, sizeof request, "GET %s HTTP/1.0\r\nHost: %s\r\n\r\n", path, host);
  if (write(s, request, n) != n) return 1;
  static char buffer[1 << 16];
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
    if (write(1, start, buffer + held - start) < 0) return 1;
    held = 0;
  }
  return got < 0 || !in_body;
}
