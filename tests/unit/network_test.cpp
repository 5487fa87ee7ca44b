// Receiving and sending on a connection, where the language cannot look: what a header makes
// the receiver allocate, what waits to be sent to a served peer, and what becomes of a request
// given up with the interrupt key.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "console/startup.h"
#include "core/interrupt.h"
#include "core/state.h"
#include "eval/execute.h"
#include "io/network.h"
#include "io/serial.h"
#include "verbs/verbs.h"

namespace w {
namespace {

struct Network : ::testing::Test {
  int pair[2] = {-1, -1};
  static void SetUpTestSuite() {
    if (!NIL) kinit();
  }
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_TRUE(newTape(pair[0]));
  }
  void TearDown() override {
    if (tapeAt(pair[0])) {
      dropTape(pair[0]);
      close(pair[0]);
    }
    close(pair[1]);
    interruptFlag = 0;
    clearError();
    state.unwind.leaving = Unwind::None;
  }
  // The bytes of a message of the given kind holding the value of text.
  static std::string message(cS text, int kind) {
    K v = X(text);
    K m = v ? _bd(v) : nullptr;
    EXPECT_TRUE(m) << text;
    if (!m) return "";
    kC(m)[7] = static_cast<C>(kind);
    std::string bytes(kC(m), static_cast<size_t>(m->n));
    cd(m);
    cd(v);
    return bytes;
  }
  void peerSends(const std::string& bytes) {
    ASSERT_EQ(write(pair[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

TEST_F(Network, MemoryFollowsTheBytesReceivedNotTheSizeAnnounced) {
  M1 header{};
  header.a = 1;
  header.d = MSG_ASYNC;
  header.n = 512LL << 20;  // within the limit, so the connection stays open
  peerSends(std::string(reinterpret_cast<C*>(&header), sizeof header) + std::string(1000, 'x'));
  for (int i = 0; i < 4; i++) EXPECT_EQ(read_tape(pair[0], 0), nullptr);
  M0* t = tapeAt(pair[0]);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->r, 16 + 1000);
  EXPECT_LE(t->capacity, 64 * 1024);
  // A peer that stops there closes only its own connection.
  close(pair[1]);
  pair[1] = -1;
  EXPECT_EQ(read_tape(pair[0], 0), tapeClosed());
  EXPECT_EQ(tapeAt(pair[0]), nullptr);
  pair[1] = dup(2);  // for TearDown to close
}

TEST_F(Network, AServedPeerThatStallsMidMessageIsDropped) {
  M0* t = tapeAt(pair[0]);
  t->accepted = true;
  std::snprintf(t->host, sizeof t->host, "test");
  peerSends(message("\"1+2\"", MSG_ASYNC).substr(0, 20));
  for (int i = 0; i < 2; i++) EXPECT_EQ(read_tape(pair[0], 0), nullptr);
  serviceConnections();
  ASSERT_TRUE(tapeAt(pair[0])) << "a short pause is not a stall";
  tapeAt(pair[0])->lastByte -= stallSeconds + 1;
  serviceConnections();
  EXPECT_EQ(tapeAt(pair[0]), nullptr);
}

// What goes to a served peer never waits for it: it is queued, sent as the peer reads, and
// dropped with the connection when the peer stops reading or lets too much pile up.
TEST_F(Network, AServedPeerThatLeavesAnAnswerUnreadIsDropped) {
  tapeAt(pair[0])->accepted = true;
  K big = X("8000000#\"x\"");  // more than the socket holds
  ASSERT_TRUE(big);
  EXPECT_EQ(ksender(pair[0], big, MSG_RESPONSE), 0);
  cd(big);
  M0* t = tapeAt(pair[0]);
  ASSERT_TRUE(t);
  EXPECT_GT(t->queued, 0);
  serviceConnections();
  ASSERT_TRUE(tapeAt(pair[0])) << "a short pause is not a stall";
  tapeAt(pair[0])->lastSent -= stallSeconds + 1;
  serviceConnections();
  EXPECT_EQ(tapeAt(pair[0]), nullptr);
}

TEST_F(Network, QueuedMessagesReachAReadingPeerWholeAndInOrder) {
  tapeAt(pair[0])->accepted = true;
  std::string expected;
  for (cS text : {"3000000#\"a\"", "\"small\"", "2000000#\"b\""}) {
    expected += message(text, MSG_RESPONSE);
    K v = X(text);
    ASSERT_TRUE(v);
    EXPECT_EQ(ksender(pair[0], v, MSG_RESPONSE), 0);
    cd(v);
  }
  std::string got;
  std::string chunk(1 << 16, '\0');
  while (got.size() < expected.size()) {
    ASSERT_TRUE(flushQueue(pair[0]));
    ssize_t n = recv(pair[1], chunk.data(), chunk.size(), MSG_DONTWAIT);
    if (n > 0) got.append(chunk.data(), static_cast<size_t>(n));
  }
  EXPECT_TRUE(got == expected);
  EXPECT_EQ(tapeAt(pair[0])->out, nullptr);
  EXPECT_EQ(tapeAt(pair[0])->queued, 0);
}

TEST_F(Network, AServedPeerLettingTooMuchPileUpIsClosed) {
  I saved = queueLimit;
  queueLimit = 1 << 20;
  M0* t = tapeAt(pair[0]);
  t->accepted = true;
  std::snprintf(t->host, sizeof t->host, "test");
  // One answer alone may be larger than the limit; what joins it may not take it beyond.
  K big = X("4000000#\"x\"");
  K small = X("\"y\"");
  ASSERT_TRUE(big && small);
  EXPECT_EQ(ksender(pair[0], big, MSG_RESPONSE), 0);
  ASSERT_TRUE(tapeAt(pair[0]));
  EXPECT_EQ(ksender(pair[0], small, MSG_RESPONSE), -1);
  EXPECT_EQ(tapeAt(pair[0]), nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "");
  cd(big);
  cd(small);
  queueLimit = saved;
}

TEST_F(Network, AnInterruptedRequestBreaksAndItsLateAnswerIsNotTakenForTheNext) {
  std::thread key([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    interruptFlag = 1;
  });
  K h = Ki(pair[0]);
  K x = X("\"1+2\"");
  K z = request(h, x);
  key.join();
  EXPECT_EQ(z, nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "break");
  clearError();
  state.unwind.leaving = Unwind::None;
  // The answer to the abandoned request arrives first, then the one to the next request.
  peerSends(message("(0;\"late\")", MSG_RESPONSE) + message("(0;\"next\")", MSG_RESPONSE));
  z = request(h, x);
  ASSERT_TRUE(z) << state.unwind.errmsg;
  ASSERT_EQ(z->t, -3);
  EXPECT_EQ(std::string(kC(z), static_cast<size_t>(z->n)), "next");
  cd(z);
  cd(x);
  cd(h);
}

TEST_F(Network, TheOneShotExchangeBreaksOnTheInterruptKey) {
  // A listener that never answers: the connection completes in its backlog.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
  std::string where = "(`\"127.0.0.1\";" + std::to_string(ntohs(a.sin_port)) + ")";
  K address = X(where.c_str());
  K text = X("\"GET /\"");
  std::thread key([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    interruptFlag = 1;
  });
  K z = _4d_(address, text);
  key.join();
  EXPECT_EQ(z, nullptr);
  EXPECT_STREQ(state.unwind.errmsg, "break");
  cd(address);
  cd(text);
  close(listener);
}

// Large vectors are received straight into place, whatever pieces the bytes come in. A writer
// thread feeds the bytes, which are more than a socket holds, on a connection of their own.
struct Feeder {
  int pair[2] = {-1, -1};
  std::string bytes;
  size_t piece;
  std::thread writer;
  Feeder(std::string b, size_t p) : bytes(std::move(b)), piece(p) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(newTape(pair[0]));
    writer = std::thread([this] {
      for (size_t i = 0; i < bytes.size();) {
        ssize_t sent =
            send(pair[1], bytes.data() + i, std::min(piece, bytes.size() - i), MSG_NOSIGNAL);
        if (sent <= 0) return;  // the receiver closed
        i += static_cast<size_t>(sent);
      }
    });
  }
  int fd() const { return pair[0]; }
  ~Feeder() {
    shutdown(pair[1], SHUT_RDWR);  // a writer still waiting gives up
    writer.join();
    if (tapeAt(pair[0])) {  // else the receiver closed it
      dropTape(pair[0]);
      close(pair[0]);
    }
    close(pair[1]);
  }
};

// The next awaited response on fd: its value, tapeClosed(), or null when nothing came for a
// few seconds.
K nextResponse(int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) == 0) return nullptr;
    K z = read_tape(fd, 1);
    if (z) return z;
    if (state.unwind.leaving == Unwind::Error) return tapeClosed();
  }
}

bool matches(K a, cS text) {
  K b = X(text);
  K m = b ? match(a, b) : nullptr;
  bool same = m && Ik(m) == 1;
  cd(m);
  cd(b);
  return same;
}

TEST_F(Network, LargeVectorsArriveWholeInAnyPieces) {
  cS values[] = {
      "0.5*!20000",                      // the whole message one vector
      "(`x;();(:);!30000)",              // an assignment, as clients send it
      "100000#\"abc\"",                  // a string, with its NUL
      ".((`a;!10000);(`b;0.1*!10000))",  // the columns of a table
      // names of every length, small vectors, and large ones amid and after the rest
      "(!10000;`abc`defghijklmnop;\"s\";`averyverylongsymbolname;70000#\"q\";1 2 3;(1.5;!9000);`e)",
      // a vector wholly inside what one read brings, with more behind it
      "(20000#,\"ab\";!10000;\"after\";0.5*!10000)",
  };
  for (size_t piece : {size_t(1) << 20, size_t(4093), size_t(7)}) {
    for (cS text : values) {
      std::string response = "(0;" + std::string(text) + ")";
      // A small message right behind the large one is read as its own.
      Feeder feeder(
          message(response.c_str(), MSG_RESPONSE) + message("(0;\"small\")", MSG_RESPONSE), piece);
      K z = nextResponse(feeder.fd());
      ASSERT_TRUE(z && z != tapeClosed())
          << text << " in pieces of " << piece << ": " << state.unwind.errmsg;
      EXPECT_TRUE(matches(z, text)) << text << " in pieces of " << piece;
      cd(z);
      z = nextResponse(feeder.fd());
      ASSERT_TRUE(z && z != tapeClosed())
          << text << " in pieces of " << piece << ": " << state.unwind.errmsg;
      EXPECT_TRUE(matches(z, "\"small\""));
      cd(z);
    }
  }
}

// Every 8-byte number of a message from the other byte order is reversed, a vector received in
// place included.
TEST_F(Network, ALargeVectorFromTheOtherByteOrderIsReversed) {
  std::string body;
  auto big = [&body](I v) {
    uint64_t u = __builtin_bswap64(static_cast<uint64_t>(v));
    body.append(reinterpret_cast<C*>(&u), 8);
  };
  big(T_LIST), big(2), big(T_INT), big(0), big(-T_FLOAT), big(10000);
  for (I i = 0; i < 10000; i++) {
    F f = 0.25 * static_cast<F>(i);
    I bits;
    std::memcpy(&bits, &f, 8);
    big(bits);
  }
  std::string header(16, '\0');
  header[0] = 0;
  header[7] = static_cast<C>(MSG_RESPONSE);
  uint64_t size = __builtin_bswap64(body.size());
  std::memcpy(header.data() + 8, &size, 8);
  Feeder feeder(header + body, 4093);
  K z = nextResponse(feeder.fd());
  ASSERT_TRUE(z && z != tapeClosed()) << state.unwind.errmsg;
  EXPECT_TRUE(matches(z, "0.25*!10000"));
  cd(z);
}

// A message whose last vector is announced at 240 MB, after values of every other kind, and of
// which only dataBytes of that vector's data come.
std::string lyingVector(I dataBytes) {
  K v = X(
      "(`abc`defghijklmnop;`averyverylongsymbolname;\"s\";1 2 3;\"c\";.((`a;1);(`b;2));(1.5;0 1.0))");
  K m = v ? _bd(v) : nullptr;
  EXPECT_TRUE(m);
  if (!m) return "";
  std::string bytes(kC(m), static_cast<size_t>(m->n - 16));  // without the last vector's data
  cd(m);
  cd(v);
  I count = 30000000, size = static_cast<I>(bytes.size()) - 16 + 8 * count;
  std::memcpy(bytes.data() + bytes.size() - 8, &count, 8);
  std::memcpy(bytes.data() + 8, &size, 8);
  bytes[0] = 1;
  bytes[7] = static_cast<C>(MSG_RESPONSE);
  return bytes + std::string(static_cast<size_t>(dataBytes), '\1');
}

TEST_F(Network, AVectorTakesMemoryAsItsDataComesNotAsItsHeaderSays) {
  std::string bytes = lyingVector(100000);
  F before = mUsed;
  peerSends(bytes);
  for (int i = 0; i < 8; i++) EXPECT_EQ(read_tape(pair[0], 1), nullptr);
  M0* t = tapeAt(pair[0]);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->r, static_cast<I>(bytes.size()));
  EXPECT_LE(mUsed - before, 1 << 20);
  EXPECT_LE(t->capacity, 64 * 1024) << "the vector's data went into the vector, not the buffer";
  close(pair[1]);
  pair[1] = dup(2);  // for TearDown to close
  EXPECT_EQ(read_tape(pair[0], 1), tapeClosed());
  EXPECT_EQ(mUsed, before);
}

// A message that claims more than it holds, and one whose list ends short of its count after a
// large vector, are refused whole: the connection closes and nothing received stays.
TEST_F(Network, AMalformedLargeMessageClosesItsConnectionAndKeepsNothing) {
  F before = mUsed;
  std::string shortList = message("(0;!20000)", MSG_RESPONSE);
  shortList[16 + 8] = 3;  // three items announced, two sent
  std::string longVector = message("(0;!20000)", MSG_RESPONSE);
  I more = 20001;
  std::memcpy(longVector.data() + 16 + 32 + 8, &more, 8);  // the vector's count, one too many
  for (const std::string& bytes : {shortList, longVector}) {
    {
      Feeder feeder(bytes, 4093);
      EXPECT_EQ(nextResponse(feeder.fd()), tapeClosed());
      EXPECT_EQ(tapeAt(feeder.fd()), nullptr);
    }
    EXPECT_STREQ(state.unwind.errmsg, "nonce");
    EXPECT_EQ(mUsed, before);
    clearError();
    state.unwind.leaving = Unwind::None;
  }
}

// Running out of memory at any allocation while a large message comes ends its connection with
// "wsfull" and releases everything received.
TEST_F(Network, RunningOutOfMemoryWhileReceivingReleasesEverything) {
  std::string bytes = message("(0;(!9000;0.5*!20000;\"abc\";100000#\"x\"))", MSG_RESPONSE);
  F before = mUsed;
  for (I n = 1;; n++) {
    ASSERT_LT(n, 100);
    Feeder feeder(bytes, 4093);
    failAllocationAfter(n);
    K z = nextResponse(feeder.fd());
    failAllocationAfter(0);
    ASSERT_TRUE(z) << "nothing came of failing allocation " << n;
    if (z != tapeClosed()) {
      EXPECT_TRUE(matches(z, "(!9000;0.5*!20000;\"abc\";100000#\"x\")"));
      cd(z);
      break;
    }
    EXPECT_STREQ(state.unwind.errmsg, "wsfull") << "failing allocation " << n;
    EXPECT_EQ(mUsed, before) << "failing allocation " << n;
    clearError();
    state.unwind.leaving = Unwind::None;
  }
  EXPECT_EQ(mUsed, before);
}

}  // namespace
}  // namespace w
