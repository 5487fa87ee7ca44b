// Receiving and sending on a connection, where the language cannot look: what a header makes
// the receiver allocate, what waits to be sent to a served peer, and what becomes of a request
// given up with the interrupt key.
#include <gtest/gtest.h>
#include <netinet/in.h>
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
    state.unwind.fer = Unwind::None;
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
  state.unwind.fer = Unwind::None;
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

}  // namespace
}  // namespace w
