// The far end for the network cases: it listens on a free local port, prints the port, and
// serves a few connections in the background, answering messages by a small fixed script
// (or plain text as a tiny HTTP server would). It gives up after five seconds by itself.
// With "client port what" it is instead a misbehaving or numerous client of a listening w.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Bytes = std::string;

void put8(Bytes& b, int64_t v) { b.append(reinterpret_cast<const char*>(&v), 8); }
void put8swapped(Bytes& b, int64_t v) {
  Bytes s(reinterpret_cast<const char*>(&v), 8);
  b.append(s.rbegin(), s.rend());
}

Bytes intAtom(int64_t v) {
  Bytes b;
  put8(b, 1);
  put8(b, v);
  return b;
}
Bytes charVector(const Bytes& s) {
  Bytes b;
  put8(b, -3);
  put8(b, static_cast<int64_t>(s.size()));
  b += s;
  b += '\0';
  return b;
}
Bytes message(int kind, const Bytes& body) {
  Bytes b(16, '\0');
  b[0] = 1;
  b[7] = static_cast<char>(kind);
  int64_t n = static_cast<int64_t>(body.size());
  std::memcpy(&b[8], &n, 8);
  return b + body;
}
Bytes answer(int64_t status, const Bytes& item) {
  Bytes b;
  put8(b, 0);
  put8(b, 2);
  return message(2, b + intAtom(status) + item);
}

bool sendAll(int fd, const Bytes& b) {
  size_t done = 0;
  while (done < b.size()) {
    ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool readExactly(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t got = recv(fd, p, n, 0);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Requests whose body is one of these texts get a scripted answer; any other request gets
// back its own bytes, header included, so the case can check what went over the wire.
void serveMessages(int fd) {
  Bytes lastAsync;
  for (;;) {
    char header[16];
    if (!readExactly(fd, header, 16)) return;
    int64_t n;
    std::memcpy(&n, header + 8, 8);
    if (n < 0 || n > (1 << 24)) return;
    Bytes raw(header, 16);
    raw.resize(16 + static_cast<size_t>(n));
    if (!readExactly(fd, &raw[16], static_cast<size_t>(n))) return;
    if (header[7] == 0) {
      lastAsync = raw;
      continue;
    }
    if (header[7] == 2) continue;  // the answer to a request of ours
    Bytes text;
    int64_t t = 0, count = 0;
    if (n >= 16) {
      std::memcpy(&t, &raw[16], 8);
      std::memcpy(&count, &raw[24], 8);
      if (t == -3 && count >= 0 && 32 + count <= static_cast<int64_t>(raw.size()))
        text = raw.substr(32, static_cast<size_t>(count));
    }
    if (text == "err") sendAll(fd, answer(1, charVector("type")));
    else if (text == "bad") sendAll(fd, message(2, intAtom(5)));
    else if (text == "last") sendAll(fd, answer(0, charVector(lastAsync)));
    else if (text == "async") {
      sendAll(fd, message(0, charVector("a:5")));
      sendAll(fd, answer(0, charVector("done")));
    } else if (text == "request") {
      sendAll(fd, message(1, charVector("b:1+1")));
      sendAll(fd, answer(0, charVector("done")));
    } else if (text == "pieces") {
      Bytes reply = answer(0, charVector(raw));
      for (char c : reply) {
        if (!sendAll(fd, Bytes(1, c))) return;
        usleep(500);
      }
    } else if (text == "close") return;
    else if (text == "half") {
      Bytes reply = answer(0, charVector("0123456789"));
      sendAll(fd, reply.substr(0, 24));
      return;
    } else if (text == "huge") {
      Bytes h(16, '\0');
      h[0] = 1;
      h[7] = 2;
      int64_t big = int64_t(1) << 40;
      std::memcpy(&h[8], &big, 8);
      sendAll(fd, h);
      usleep(200000);
      return;
    } else if (text == "garbage") {
      Bytes body;
      put8(body, 99);
      put8(body, 0);
      sendAll(fd, message(2, body));
    } else if (text == "swap") {
      // (0; 7) from a machine of the other byte order.
      Bytes body;
      put8swapped(body, 0);
      put8swapped(body, 2);
      put8swapped(body, 1);
      put8swapped(body, 0);
      put8swapped(body, 1);
      put8swapped(body, 7);
      Bytes h(8, '\0');
      h[7] = 2;
      put8swapped(h, static_cast<int64_t>(body.size()));
      sendAll(fd, h + body);
    } else sendAll(fd, answer(0, charVector(raw)));
  }
}

// Text: the request is read up to its empty line, and answered in one write.
void serveText(int fd) {
  Bytes request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == Bytes::npos && request.size() < 65536) {
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  if (request.rfind("GET /big", 0) == 0) sendAll(fd, Bytes(30000, 'x'));
  else if (request.rfind("GET /slow", 0) == 0) {
    // A large body in pieces with pauses between them, numbered so that order shows.
    for (int i = 0; i < 40; i++) {
      Bytes piece(10000, static_cast<char>('a' + i % 26));
      if (!sendAll(fd, piece)) return;
      usleep(10000);
    }
  } else if (request.rfind("GET /quiet", 0) == 0 || request.rfind("GET /silent", 0) == 0) {
    // Stays open without a word (after a few bytes for /quiet) until the other side gives up.
    if (request[5] == 'q') sendAll(fd, "partial");
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {}
  } else if (request.rfind("GET /one", 0) == 0) sendAll(fd, "!");
  else if (request.rfind("GET /none", 0) == 0) {
  } else sendAll(fd, "HTTP/1.0 200 OK\r\n\r\n" + request);
}

int connectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("peer connect");
    std::exit(1);
  }
  return fd;
}

// One of many clients: builds the list ai (i its number) with m asynchronous appends, then asks
// for it and checks that every item came, in order. True when it did.
bool floodOne(int port, int i, int m) {
  int fd = connectTo(port);
  std::string name = "a" + std::to_string(i);
  if (!sendAll(fd, message(0, charVector(name + ":,0")))) return false;
  for (int j = 1; j < m; j++)
    if (!sendAll(fd, message(0, charVector(name + ",:" + std::to_string(j))))) return false;
  if (!sendAll(fd, message(1, charVector(name)))) return false;
  char header[16];
  if (!readExactly(fd, header, 16) || header[7] != 2) return false;
  int64_t n;
  std::memcpy(&n, header + 8, 8);
  if (n != 16 + 16 + 16 + 8 * m) return false;
  Bytes body(static_cast<size_t>(n), '\0');
  if (!readExactly(fd, &body[0], body.size())) return false;
  int64_t v[3];
  std::memcpy(v, &body[24], 24);  // the status atom's value, then the vector's type and count
  if (v[0] != 0 || v[1] != -1 || v[2] != m) return false;
  for (int j = 0; j < m; j++) {
    int64_t item;
    std::memcpy(&item, &body[48 + 8 * j], 8);
    if (item != j) return false;
  }
  close(fd);
  return true;
}

// The client side, against a listening w: "client port what".
int client(int argc, char** argv) {
  int port = std::atoi(argv[2]);
  std::string what = argv[3];
  if (what == "flood") {
    // Many connections at once, each a process of its own.
    int count = std::atoi(argv[4]), m = std::atoi(argv[5]);
    for (int i = 0; i < count; i++)
      if (fork() == 0) std::_Exit(floodOne(port, i, m) ? 0 : 1);
    int failed = 0, status = 0;
    for (int i = 0; i < count; i++)
      if (wait(&status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) failed++;
    std::printf("%d of %d connections lost or reordered messages\n", failed, count);
    return 0;
  }
  int fd = connectTo(port);
  if (what == "half") {
    // Killed after half a request: the header and a part of the body.
    Bytes m = message(1, charVector("1+2+3+4+5+6+7+8+9"));
    sendAll(fd, m.substr(0, 24));
  } else if (what == "huge") {
    Bytes h(16, '\0');
    h[0] = 1;
    h[7] = 1;
    int64_t big = int64_t(1) << 40;
    std::memcpy(&h[8], &big, 8);
    sendAll(fd, h);
    char c;
    recv(fd, &c, 1, 0);  // until the other side closes
  } else if (what == "garbage") {
    Bytes body;
    put8(body, 99);
    put8(body, 0);
    sendAll(fd, message(1, body));
    char c;
    recv(fd, &c, 1, 0);
  }
  close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::strcmp(argv[1], "client") == 0) return client(argc, argv);
  int connections = argc > 1 ? std::atoi(argv[1]) : 1;
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  bool six = fd >= 0;
  if (six) {
    int zero = 0;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    // Dual-stack, so that "localhost" reaches it whichever family it resolves to first.
    a.sin6_addr = in6addr_any;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      six = false;
    }
  }
  if (!six) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::perror("peer bind");
      return 1;
    }
  }
  if (listen(fd, 8) != 0) {
    std::perror("peer listen");
    return 1;
  }
  sockaddr_in6 bound{};
  socklen_t length = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  int port = ntohs(six ? bound.sin6_port : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) {
    std::perror("peer fork");
    return 1;
  }
  if (child > 0) {
    std::printf("%d\n", port);
    return 0;
  }
  setsid();
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (null > 2) close(null);
  std::signal(SIGPIPE, SIG_IGN);
  alarm(5);
  for (int i = 0; i < connections; i++) {
    int c = accept(fd, nullptr, nullptr);
    if (c < 0) break;
    char first = 0;
    if (recv(c, &first, 1, MSG_PEEK) == 1) {
      if (first == 0 || first == 1) serveMessages(c);
      else serveText(c);
    }
    close(c);
  }
  return 0;
}
