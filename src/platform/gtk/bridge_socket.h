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
#pragma once

#include <glib.h>

#include "platform/gtk/bridge_frames.h"

#include <functional>
#include <memory>
#include <string>

namespace dovra::gtk::bridge_socket {

// One end of the socket pair on the default main context: frames are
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
  bool send(FrameView frame);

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
