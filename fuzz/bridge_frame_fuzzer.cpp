// Fuzzes the reading of the frames a web process writes on the bridge's socket.
//
// Input: the bytes as they arrive, in one piece and cut in two at a point the first byte
// picks.
//
// Besides the sanitizers it checks that how the bytes are cut changes nothing (the same
// frames, the same failure), that the frames read, written again, are exactly the bytes
// they were read from, and that every frame read fits.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/gtk/bridge_frames.h"

namespace {

using dovra::fuzz::check;
namespace frames = dovra::gtk::bridge_socket;

struct Read {
  std::deque<frames::Frame> frames;
  bool failed = false;
};

Read readInPieces(std::string_view bytes, size_t cut) {
  frames::FrameReader reader;
  Read read;
  for (std::string_view piece : {bytes.substr(0, cut), bytes.substr(cut)}) {
    for (auto& frame : reader.feed(piece)) read.frames.push_back(std::move(frame));
  }
  read.failed = reader.failed();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);

  const Read whole = readInPieces(bytes, bytes.size());
  const Read cutRead = readInPieces(bytes, cut);
  check(whole.failed == cutRead.failed, "the cut changed whether the stream failed");
  check(whole.frames.size() == cutRead.frames.size(), "the cut changed the number of frames");

  std::string written;
  for (size_t i = 0; i < whole.frames.size(); ++i) {
    const auto& frame = whole.frames[i];
    const auto& other = cutRead.frames[i];
    check(frame.kind == other.kind && frame.number == other.number && frame.token == other.token &&
              frame.text == other.text,
          "the cut changed a frame");
    check(frames::fits(frame.token, frame.text), "a frame that does not fit was read");
    written += frames::encode(frame);
  }
  check(bytes.substr(0, written.size()) == written,
        "the frames read do not write back as the bytes they came from");
  return 0;
}
