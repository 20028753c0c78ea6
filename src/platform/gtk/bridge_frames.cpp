/*
 * Turns frames into bytes and a byte stream back into frames. Reading keeps unread bytes from one
 * feed() to the next and parses as many frames as they complete. A large text leaves the shared
 * buffer for its own frame, and later bytes go to that frame until it is full. appendFrame()
 * checks no sizes, so fits() has to hold first.
 */
#include "platform/gtk/bridge_frames.h"

#include <algorithm>
#include <utility>

namespace dovra::gtk::bridge_socket {
namespace {

bool knownKind(uint8_t kind) {
  switch (static_cast<FrameKind>(kind)) {
    case FrameKind::Call:
    case FrameKind::Post:
    case FrameKind::Reply:
    case FrameKind::Answer:
    case FrameKind::Notice:
    case FrameKind::Head:
    case FrameKind::Go:
      return true;
  }
  return false;
}

void putLittleEndian(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

uint32_t readLittleEndian(const char* at, int bytes) {
  uint32_t value = 0;
  // Going through unsigned char keeps a byte of 0x80 or more from sign-extending over the higher
  // bytes.
  for (int i = 0; i < bytes; ++i) value |= uint32_t{static_cast<unsigned char>(at[i])} << (8 * i);
  return value;
}

}  // namespace

bool fits(std::string_view token, std::string_view text) {
  return token.size() <= 0xffff && kFrameHeaderBytes + token.size() + text.size() <= kMaxFrameBytes;
}

void appendFrame(std::string& out, FrameView frame) {
  // The length leaves out its own 4 bytes: a 2-byte token and a 5-byte text give 7 + 2 + 5 = 14,
  // for 18 bytes in all.
  size_t length = kFrameHeaderBytes - 4 + frame.token.size() + frame.text.size();
  out.reserve(out.size() + 4 + length);
  putLittleEndian(out, length, 4);
  out += static_cast<char>(frame.kind);
  putLittleEndian(out, frame.number, 4);
  putLittleEndian(out, frame.token.size(), 2);
  out += frame.token;
  out += frame.text;
}

std::string encode(FrameView frame) {
  std::string out;
  appendFrame(out, frame);
  return out;
}

void FrameReader::fail() {
  failed_ = true;
  buffer_.clear();
  start_ = 0;
  large_.reset();
}

std::deque<Frame> FrameReader::feed(std::string_view bytes) {
  if (failed_) return {};
  std::deque<Frame> frames;
  // The rest of a large frame goes straight into its text.
  if (large_) {
    size_t take = std::min(bytes.size(), largeTextBytes_ - large_->text.size());
    large_->text.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (large_->text.size() < largeTextBytes_) return frames;
    frames.push_back(std::move(*large_));
    // A moved-from optional still holds a value: without the reset, the next feed() would take its
    // bytes for this frame's text.
    large_.reset();
  }
  buffer_.append(bytes);
  while (buffer_.size() - start_ >= 4) {
    const char* at = buffer_.data() + start_;
    const size_t available = buffer_.size() - start_;
    size_t length = readLittleEndian(at, 4);
    if (length < kFrameHeaderBytes - 4 || length + 4 > kMaxFrameBytes) {
      fail();
      return frames;
    }
    if (available < kFrameHeaderBytes) break;
    auto kind = static_cast<uint8_t>(at[4]);
    size_t tokenLength = readLittleEndian(at + 9, 2);
    // The token has to lie within the announced length, or the subtraction for textBytes below
    // would wrap round to a huge size.
    if (!knownKind(kind) || tokenLength > length - (kFrameHeaderBytes - 4)) {
      fail();
      return frames;
    }
    const bool whole = available >= 4 + length;
    const size_t textBytes = length - (kFrameHeaderBytes - 4) - tokenLength;
    // A frame that is not all here yet waits in the buffer, unless it is large: then it is
    // read into its own text as it comes, and never copied again.
    if (!whole && (textBytes < kInPlaceTextBytes || available < kFrameHeaderBytes + tokenLength))
      break;
    Frame frame;
    frame.kind = static_cast<FrameKind>(kind);
    frame.number = readLittleEndian(at + 5, 4);
    frame.token.assign(at + kFrameHeaderBytes, tokenLength);
    const char* text = at + kFrameHeaderBytes + tokenLength;
    if (!whole) {
      frame.text.reserve(textBytes);
      frame.text.assign(text, available - kFrameHeaderBytes - tokenLength);
      large_ = std::move(frame);
      largeTextBytes_ = textBytes;
      // The frame is incomplete, so everything left in the buffer belongs to it and now counts as
      // read.
      start_ = buffer_.size();
      break;
    }
    frame.text.assign(text, textBytes);
    frames.push_back(std::move(frame));
    start_ += 4 + length;
  }
  // Keep only the unread part, without moving bytes on every small read.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > buffer_.size() / 2) {
    // Past halfway, fewer bytes move than were read: with 60 of 100 read, 40 move; with 40 read,
    // none do yet.
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return frames;
}

}  // namespace dovra::gtk::bridge_socket
