// The reserved functions on the interpreter's surroundings: environment variables, host
// names and addresses, file sizes, the keyboard, ending the process and raising an error.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "core/symbols.h"
#include "verbs/format.h"
#include "verbs/verbs.h"

namespace w {

[[nodiscard]] static K newString(cS text) {
  I n = static_cast<I>(std::strlen(text));
  K s = newK(-T_CHAR, n);
  if (s) std::memcpy(kC(s), text, static_cast<size_t>(n));
  return s;
}

K _getenv(K a) {
  cS name = CSK(a);
  if (!name) return kerr("type");
  cS value = std::getenv(name);
  return value ? newString(value) : _n();
}

K _setenv(K a, K b) {
  if (a->t != T_SYM || !CSK(a) || (b->t != -T_CHAR && b->t != T_CHAR)) return kerr("type");
  if (setenv(Sk(a), kC(b), 1) != 0) return kerr(std::strerror(errno));
  return _n();
}

// A symbol is a name to resolve to its IPv4 address; an integer is an address to name.
// Addresses are integers in host byte order.
K _host(K a) {
  if (a->t == T_SYM) {
    cS name = CSK(a);
    if (!name) return kerr("type");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return kerr("value");
    uint32_t address = ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return Ki(static_cast<I>(address));
  }
  if (a->t == T_INT) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(static_cast<uint32_t>(Ik(a)));
    char name[1024];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, name, sizeof name,
                    nullptr, 0, 0) != 0)
      return kerr("value");
    S s = sp(name);
    return s ? Ks(s) : nullptr;
  }
  return kerr("type");
}

K _size(K a) {
  if (a->t != T_SYM && a->t != T_CHAR && a->t != -T_CHAR) return kerr("type");
  cS name = CSK(a);
  if (!name) return kerr("type");
  struct stat st;
  if (stat(name, &st) != 0) return kerr(std::strerror(errno));
  return Kf(static_cast<F>(st.st_size));
}

// End of input reads as the character 255, so the result is always a character.
K _getch(K) {
  int c = std::getc(stdin);
  return Kc(static_cast<C>(c == EOF ? 255 : c));
}

K _wexl_exit(K a) {
  if (a->t != T_INT) return kerr("type");
  std::exit(static_cast<int>(static_cast<uint32_t>(Ik(a))));
}

K _ue(K a) {
  cS text = CSK(a);
  if (!text) return kerr("type");
  return kerr(text);
}

}  // namespace w
