// The bridge's own connection between the UI process and a web process: frames survive being
// cut anywhere, a peer that writes what is no frame is cut off, and two sockets on a plain
// GLib main context (no display) carry frames both ways in order, including frames far larger
// than the socket's buffer, and notice the peer going.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/bridge_socket.h"

namespace dovra::gtk::bridge_socket {
namespace {

// Frames picked for their edges: an empty token and text, the greatest 32-bit number, a text
// holding a zero byte, and a token of 65535 bytes, the most its two-byte length can tell. The text
// with the zero byte is given its length 5 by hand, as a plain literal would end at the zero.
std::vector<Frame> sampleFrames() {
  return {
      {FrameKind::Call, 1, "0123456789abcdef0123456789abcdef", "key\np\ntoken\nhttp://x/\n1\n2\n"},
      {FrameKind::Post, 0, "", ""},
      {FrameKind::Reply, 4294967295u, "", std::string("a\0b\n\xff", 5)},
      {FrameKind::Notice, 0, "t", std::string(70000, 'n')},
      // Large frames, read into their own text as they come, back to back.
      {FrameKind::Call, 9, "token", std::string(kInPlaceTextBytes, 'c')},
      {FrameKind::Answer, 7, std::string(65535, 't'), "x"},
  };
}

// The size check leaves only this helper, not the calling test; it keeps the loop from indexing
// past the end of a shorter list.
void expectSame(const std::vector<Frame>& expected, const std::vector<Frame>& got) {
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].kind, got[i].kind);
    EXPECT_EQ(expected[i].number, got[i].number);
    EXPECT_EQ(expected[i].token, got[i].token);
    EXPECT_EQ(expected[i].text, got[i].text);
  }
}

TEST(FrameReader, ReadsFramesHoweverTheBytesAreCut) {
  std::string stream;
  for (const auto& frame : sampleFrames()) stream += encode(frame);
  // Pieces of 1 and 3 bytes cut inside the header's fields, 11 is exactly one header, and the last
  // size feeds the whole stream at once. One piece is a little longer than kInPlaceTextBytes, so
  // it can span the end of a large text and the start of the next frame.
  for (size_t piece :
       {size_t{1}, size_t{3}, size_t{11}, size_t{4096}, kInPlaceTextBytes + 5, stream.size()}) {
    SCOPED_TRACE(piece);
    FrameReader reader;
    std::vector<Frame> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      for (auto& frame : reader.feed(std::string_view(stream).substr(at, piece)))
        got.push_back(std::move(frame));
      ASSERT_FALSE(reader.failed());
    }
    expectSame(sampleFrames(), got);
  }
}

// Builds a header by hand, so that a test can choose wrong values. Numbers go low byte first, and
// the frame's own number is left zero. The length counts what follows its four bytes: kind, number
// and token length make 1 + 4 + 2 = 7, so 7 means neither token nor text, and 7 + 2 leaves two
// bytes for both.
std::string header(uint32_t length, char kind, uint16_t tokenLength) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((length >> (8 * i)) & 0xff);
  out += kind;
  out += std::string(4, '\0');
  out += static_cast<char>(tokenLength & 0xff);
  out += static_cast<char>(tokenLength >> 8);
  return out;
}

TEST(FrameReader, GivesTheFramesBeforeWhatIsNoFrameAndNothingAfter) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"shorter than its header", header(3, 'C', 0)},
      {"longer than any frame", header(uint32_t{64} << 20, 'C', 0)},
      {"an unknown kind", header(7, 'Z', 0)},
      {"a token longer than the frame", header(7 + 2, 'C', 3) + "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FrameReader reader;
    // The bad bytes stand between two whole frames in one feed. The first still comes out; the
    // second is lost, because after a bad header nothing tells where the next frame starts.
    auto frames = reader.feed(encode({FrameKind::Post, 0, "", "before"}) + c.bytes +
                              encode({FrameKind::Post, 0, "", "after"}));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text, "before");
    EXPECT_TRUE(reader.failed());
    // Failure lasts: even a good frame fed on its own gives nothing afterwards.
    EXPECT_TRUE(reader.feed(encode({FrameKind::Post, 0, "", "later"})).empty());
  }
}

TEST(FrameReader, AFrameAtTheLimitFitsAndOneByteMoreDoesNot) {
  // The 2 taken off is the length of "ab", so header, token and text together make exactly
  // kMaxFrameBytes, and "abc" goes one over.
  std::string text(kMaxFrameBytes - kFrameHeaderBytes - 2, 'x');
  EXPECT_TRUE(fits("ab", text));
  EXPECT_FALSE(fits("abc", text));
  // 65536 is one more than the two-byte token length can hold, so this is refused although the
  // frame is far below the size limit.
  EXPECT_FALSE(fits(std::string(65536, 't'), ""));
  FrameReader reader;
  auto frames = reader.feed(encode({FrameKind::Call, 1, "ab", text}));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].text.size(), text.size());
}

void iterateUntil(const std::function<bool()>& done) {
  // Wait only for what pending events will bring about: each turn blocks until some source is
  // ready, and the count limits turns, not time.
  for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(nullptr, TRUE);
}

TEST(FramedSocket, CarriesFramesBothWaysInOrderAndLargerThanTheSocketBuffer) {
  int ends[2];
  ASSERT_TRUE(makeSocketPair(ends));
  std::vector<Frame> atA, atB;
  FramedSocket a(
      ends[0], [&](Frame f) { atA.push_back(std::move(f)); }, [] {});
  FramedSocket b(
      ends[1], [&](Frame f) { atB.push_back(std::move(f)); }, [] {});
  auto frames = sampleFrames();
  frames.push_back({FrameKind::Call, 9, "t", std::string(8 << 20, 'b')});  // many socket buffers
  // Everything is sent before the main context turns, so true means that send took the frame, not
  // that the peer has it.
  for (const auto& frame : frames) {
    EXPECT_TRUE(a.send(frame));
    EXPECT_TRUE(b.send(frame));
  }
  iterateUntil([&] { return atA.size() == frames.size() && atB.size() == frames.size(); });
  expectSame(frames, atA);
  expectSame(frames, atB);
}

TEST(FramedSocket, ClosesOnceWhenThePeerGoesOrWritesGarbage) {
  struct Case {
    const char* what;
    bool garbage;
  };
  for (const Case& c : {Case{"peer gone", false}, Case{"garbage", true}}) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_TRUE(makeSocketPair(ends));
    int closed = 0;
    std::vector<Frame> got;
    FramedSocket socket(
        ends[0], [&](Frame f) { got.push_back(std::move(f)); }, [&] { ++closed; });
    std::string bytes = encode({FrameKind::Post, 0, "", "before"});
    if (c.garbage) bytes += header(7, 'Z', 0);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The gone peer closes right after writing, and its frame must still be delivered. In the
    // garbage case the peer stays open until the end, so only the bad header can have closed the
    // socket.
    if (!c.garbage) close(ends[1]);
    iterateUntil([&] { return closed > 0; });
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(socket.isOpen());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "before");
    EXPECT_FALSE(socket.send({FrameKind::Post, 0, "", "after"}));
    if (c.garbage) close(ends[1]);
  }
}

TEST(FramedSocket, AHandlerMayDestroyItsSocketWhileFramesAreStillUnread) {
  int ends[2];
  ASSERT_TRUE(makeSocketPair(ends));
  int seen = 0;
  std::unique_ptr<FramedSocket> socket;
  socket = std::make_unique<FramedSocket>(
      ends[0],
      [&](Frame) {
        // Counted before the reset: the handler may go with its socket, so nothing captured is
        // used after it.
        ++seen;
        socket.reset();
      },
      [] {});
  std::string bytes;
  for (int i = 0; i < 3; ++i) bytes += encode({FrameKind::Post, 0, "", "x"});
  ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  iterateUntil([&] { return seen > 0; });
  // These turns give the two unread frames a chance to arrive wrongly. They do not block, as
  // nothing may be left to wake the context.
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(seen, 1);
  close(ends[1]);
}

}  // namespace
}  // namespace dovra::gtk::bridge_socket
