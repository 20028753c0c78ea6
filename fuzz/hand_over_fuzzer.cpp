// Fuzzes the single-instance hand-over message: the running instance's reading of what a
// later launch sent, and the later launch's writing of it.
//
// Input: the bytes read from the socket. They are read as the listener reads them, then
// also taken apart at zero bytes into a working directory and arguments that go through
// encode and decode again.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "single_instance/single_instance_message.h"
#include "support/utf8.h"

namespace {

using dovra::HandOver;
using dovra::fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The listener: only valid UTF-8 is decoded.
  const std::string lossy = dovra::utf8::repaired(bytes);
  check(dovra::utf8::isValid(lossy), "lossy conversion gives valid UTF-8");
  check(dovra::utf8::isValid(bytes) == (lossy == bytes), "valid UTF-8 is kept as it is");
  if (dovra::utf8::isValid(bytes)) {
    HandOver decoded = dovra::decodeHandOver(bytes);
    check(!decoded.arguments.empty(), "a hand-over has at least one argument");
    size_t total = decoded.workingDirectory.size();
    for (const auto& argument : decoded.arguments) total += argument.size();
    check(total <= bytes.size(), "decoding adds no text");
  }

  // The later launch: the working directory and the arguments, each free of zero bytes,
  // come back as they were sent, whatever their text.
  auto parts = dovra::splitAtZeroBytes(bytes);
  HandOver sent;
  sent.workingDirectory = parts.front();
  sent.arguments.assign(parts.begin() + 1, parts.end());
  if (sent.arguments.empty()) sent.arguments.push_back("");
  for (auto& argument : sent.arguments) argument = dovra::utf8::repaired(argument);
  sent.workingDirectory = dovra::utf8::repaired(sent.workingDirectory);
  const std::string message = dovra::encodeHandOver(sent.workingDirectory, sent.arguments);
  check(dovra::utf8::isValid(message), "an encoded hand-over is valid UTF-8");
  check(dovra::decodeHandOver(message) == sent, "encode then decode gives back the launch");
  return 0;
}
