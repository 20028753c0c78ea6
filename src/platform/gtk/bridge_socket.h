// The bridge's own connection between the UI process and the bridge's half in one web
// process: a socket pair the UI process makes for each web process that asks, handed over
// once through WebKit's user messages, and read by each side's main loop directly.
//
// Calls and their answers could all ride on WebKit's user messages, but every such message
// is received by a thread of WebKit's IPC and then handed to the main thread, on both sides:
// four thread wake-ups per round trip. On this socket each side's main loop reads what the
// other wrote: two. Everything the UI process sends a document's half (replies, late
// answers, notices) goes the way that document's calls came, so it arrives in the order it
// was sent.
//
// A frame: its length (4 bytes, little-endian, of what follows), its kind (1 byte), a number
// (4 bytes), a token's length (2 bytes) and the token, then the text.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace dovra::gtk::bridge_socket {

enum class FrameKind : uint8_t {
  Call = 'C',    // web → UI: a call's wire text; number: the call's, token: its document's
  Post = 'P',    // web → UI: what the page posted through `window.ipc`
  Reply = 'R',   // UI → web: the reply to call `number` (empty: no answer)
  Answer = 'A',  // UI → web: a late answer for the document `token`
  Notice = 'N',  // UI → web: a notice for the document `token`
};

struct Frame {
  FrameKind kind = FrameKind::Call;
  uint32_t number = 0;
  std::string token;
  std::string text;
};

// A frame is at most this long; a longer call goes the user-message way (where the command
// reader refuses what it will not read), and a peer that announces a longer frame is cut off.
inline constexpr size_t kMaxFrameBytes = size_t{64} << 20;
inline constexpr size_t kFrameHeaderBytes = 4 + 1 + 4 + 2;

// Whether a frame with this token and text fits.
bool fits(std::string_view token, std::string_view text);

// The bytes of one frame. The token is at most 65535 bytes and the frame fits.
std::string encode(const Frame& frame);

// Reads frames out of the bytes as they come, in pieces of any size.
class FrameReader {
 public:
  // The frames completed by `bytes`, in order. At the first thing that is no frame (too long
  // or too short for its header, an unknown kind) the reader fails: the frames before it are
  // still given, nothing after it ever is.
  std::deque<Frame> feed(std::string_view bytes);
  bool failed() const { return failed_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool failed_ = false;
};

// One end of the socket pair on the thread-default main context of its maker: frames are
// read as they arrive and written as the socket takes them (what it cannot take at once
// waits, in order). Owns the descriptor.
class FramedSocket {
 public:
  using OnFrame = std::function<void(Frame)>;
  // `onClosed` runs once, when the peer has gone or sent what cannot be read; the socket
  // then reads and writes nothing more.
  FramedSocket(int fd, OnFrame onFrame, std::function<void()> onClosed);
  ~FramedSocket();
  FramedSocket(const FramedSocket&) = delete;
  FramedSocket& operator=(const FramedSocket&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  // False when the socket is closed (the frame is dropped).
  bool send(const Frame& frame);

 private:
  static gboolean onReadable(gint fd, GIOCondition condition, gpointer self);
  static gboolean onWritable(gint fd, GIOCondition condition, gpointer self);
  bool flush();
  void close();

  int fd_;
  OnFrame onFrame_;
  std::function<void()> onClosed_;
  FrameReader reader_;
  std::string pending_;  // written bytes the socket has not taken yet
  size_t pendingStart_ = 0;
  guint readSource_ = 0;
  guint writeSource_ = 0;
  // Shared with a read in progress, which stops when a frame's handler closed or destroyed
  // the socket.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A connected pair of non-blocking stream sockets that close on exec; false with errno set.
bool makeSocketPair(int ends[2]);
// Makes a descriptor received from elsewhere non-blocking and close-on-exec.
bool prepareReceived(int fd);

}  // namespace dovra::gtk::bridge_socket
