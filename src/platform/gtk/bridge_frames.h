// The frames the bridge's socket carries between the UI process and the bridge's half in a
// web process (bridge_socket.h): their bytes, and reading them back out of a stream.
//
// A frame: its length (4 bytes, little-endian, of what follows), its kind (1 byte), a number
// (4 bytes), a token's length (2 bytes) and the token, then the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace dovra::gtk::bridge_socket {

enum class FrameKind : uint8_t {
  Call = 'C',    // web → UI: a call's wire text; number: the call's, token: its document's
  Post = 'P',    // web → UI: what the page posted through `window.ipc`
  Reply = 'R',   // UI → web: the reply to call `number` (empty: no answer)
  Answer = 'A',  // UI → web: a late answer for the document `token`
  Notice = 'N',  // UI → web: a notice for the document `token`
  Head = 'H',    // web → UI: a large call's head (its lines up to its command name), held back
  Go = 'G',      // UI → web: send the call `number` whose head came, whole
};

struct Frame {
  FrameKind kind = FrameKind::Call;
  uint32_t number = 0;
  std::string token;
  std::string text;
};

// A frame to be written, over text held elsewhere: what is sent needs no copy of its own.
struct FrameView {
  FrameKind kind = FrameKind::Call;
  uint32_t number = 0;
  std::string_view token;
  std::string_view text;

  FrameView(FrameKind frameKind, uint32_t frameNumber, std::string_view frameToken,
            std::string_view frameText)
      : kind(frameKind), number(frameNumber), token(frameToken), text(frameText) {}
  FrameView(const Frame& frame)  // NOLINT(google-explicit-constructor): a frame is one
      : FrameView(frame.kind, frame.number, frame.token, frame.text) {}
};

// A frame is at most this long; a longer call goes the user-message way (where the command
// reader refuses what it will not read), and a peer that announces a longer frame is cut off.
inline constexpr size_t kMaxFrameBytes = size_t{64} << 20;
inline constexpr size_t kFrameHeaderBytes = 4 + 1 + 4 + 2;
// A frame whose text is at least this long is read into its own text as its bytes come,
// rather than gathered whole first: a large call costs the reading thread one copy of its
// bytes, not several.
inline constexpr size_t kInPlaceTextBytes = size_t{64} << 10;

// Whether a frame with this token and text fits.
bool fits(std::string_view token, std::string_view text);

// The bytes of one frame. The token is at most 65535 bytes and the frame fits.
std::string encode(FrameView frame);
// The same bytes, added to the end of `out` (no copy of the text in between).
void appendFrame(std::string& out, FrameView frame);

// Reads frames out of the bytes as they come, in pieces of any size.
class FrameReader {
 public:
  // The frames completed by `bytes`, in order. At the first thing that is no frame (too long
  // or too short for its header, an unknown kind) the reader fails: the frames before it are
  // still given, nothing after it ever is.
  std::deque<Frame> feed(std::string_view bytes);
  bool failed() const { return failed_; }

 private:
  void fail();

  std::string buffer_;
  size_t start_ = 0;
  bool failed_ = false;
  // A large frame being read: its header is in, its text fills up to largeTextBytes_.
  std::optional<Frame> large_;
  size_t largeTextBytes_ = 0;
};

}  // namespace dovra::gtk::bridge_socket
