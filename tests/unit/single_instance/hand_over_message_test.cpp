// The hand-over message: encoding, decoding and its degenerate forms; the socket path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "single_instance/single_instance.h"
#include "single_instance/single_instance_message.h"
#include "support/utf8.h"

namespace dovra {
namespace {

using namespace std::string_literals;

TEST(SocketPath, ReplacesDotsAndHyphensOfTheIdentifier) {
  EXPECT_EQ(socketPathFor("io.dovraapp.desktop"), "/tmp/io_dovraapp_desktop_si.sock");
  EXPECT_EQ(socketPathFor("a-b.c"), "/tmp/a_b_c_si.sock");
}

TEST(HandOverMessage, EncodesDirectoryTwoZeroBytesAndZeroSeparatedArguments) {
  EXPECT_EQ(encodeHandOver("/home/me", {"/usr/bin/dovra", "dovra://x?a=1", ""}),
            "/home/me\0\0/usr/bin/dovra\0dovra://x?a=1\0"s);
  EXPECT_EQ(encodeHandOver("", {"dovra"}), "\0\0dovra"s);
}

struct DecodeCase {
  std::string stream;
  HandOver expected;
};

TEST(HandOverMessage, DecodesAtTheFirstPairOfZeroBytes) {
  const std::vector<DecodeCase> cases = {
      {"/home/me\0\0/usr/bin/dovra\0dovra://auth/callback?code=1#s"s,
       {"/home/me", {"/usr/bin/dovra", "dovra://auth/callback?code=1#s"}}},
      // No pair of zero bytes: empty directory, one empty argument.
      {"", {"", {""}}},
      {"just text"s, {"", {""}}},
      {"a\0b\0c"s, {"", {""}}},
      // An empty argument part is one empty argument.
      {"/dir\0\0"s, {"/dir", {""}}},
      {"\0\0"s, {"", {""}}},
      // Empty arguments in the middle and at the end survive.
      {"/d\0\0prog\0\0last\0"s, {"/d", {"prog", "", "last", ""}}},
      // A third zero byte right after the pair starts the arguments with an empty one.
      {"/d\0\0\0x"s, {"/d", {"", "x"}}},
      // Non-ASCII text is kept as it is.
      {"/h\xC3\xA9\0\0\xE5\x90\x8D"s, {"/h\xC3\xA9", {"\xE5\x90\x8D"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeHandOver(c.stream), c.expected) << ::testing::PrintToString(c.stream);
  }
}

TEST(HandOverMessage, RoundTripsWhatALaunchSends) {
  HandOver original{"/work dir", {"/opt/dovra", "--flag", "", "dovra://a/b?c=%22d#e"}};
  EXPECT_EQ(decodeHandOver(encodeHandOver(original.workingDirectory, original.arguments)),
            original);
}

TEST(HandOverMessage, LaunchEnvironmentBecomesValidUtf8) {
  ProcessEnvironment environment{{"/usr/bin/dovra", "bad\xFFname", "ok"}, "/home/\xFE"};
  EXPECT_EQ(decodeHandOver(handOverMessageOf(environment)),
            (HandOver{"", {"/usr/bin/dovra", "bad\xEF\xBF\xBDname", "ok"}}));
}

TEST(Utf8, ValidatesAndReplacesMaximalIllFormedSubsequences) {
  EXPECT_TRUE(utf8::isValid(""));
  EXPECT_TRUE(utf8::isValid("a\xC3\xA9\xF0\x9F\x98\x80"));
  for (const char* bad :
       {"\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"}) {
    EXPECT_FALSE(utf8::isValid(bad)) << ::testing::PrintToString(std::string(bad));
  }
  EXPECT_EQ(utf8::repaired("a\xFF"
                           "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A truncated three-byte sequence is one maximal subpart: one replacement character.
  EXPECT_EQ(utf8::repaired("\xE2\x82z"), "\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace dovra
