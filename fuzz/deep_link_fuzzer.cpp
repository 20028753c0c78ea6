// Fuzzes deep-link intake and the sign-in return: a "deep-link://new-url" payload as the
// return listener reads it, the page location it computes from the first link, and the
// launch arguments a later launch hands over (split at zero bytes).
//
// Besides the sanitizers it checks that a decoded link list encodes back to itself, that
// the return target stays on the hosted application's origin and carries the link's query
// and fragment, and that the script handing it to the bridge's world holds it as a JSON
// string.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "deep_link/deep_link.h"
#include "deep_link/deep_link_return.h"
#include "fuzz_check.h"
#include "platform/bridge_world_script.h"
#include "single_instance/single_instance_message.h"

namespace {

using dovra::fuzz::check;
using dovra::url::Url;

constexpr std::string_view kFrontEnd = "https://dovraapp.io/";

void checkReturnTarget(const std::vector<Url>& links) {
  auto target = dovra::returnTarget(links, kFrontEnd);
  check(target.has_value() == !links.empty(), "a target exactly when there is a link");
  if (!target) return;
  check(target->starts_with(kFrontEnd), "the target is on the front end", *target);
  auto parsed = Url::parse(*target);
  check(parsed.ok(), "the target parses", *target);
  if (parsed) {
    check(
        parsed->host() == "dovraapp.io" && parsed->scheme() == "https" && parsed->pathname() == "/",
        "the target stays on the hosted application's start page", *target);
    check(parsed->query().has_value() == links.front().query().has_value(),
          "the target has a query when the link has one", *target);
    check(parsed->fragment().has_value() == links.front().fragment().has_value(),
          "the target has a fragment when the link has one", *target);
  }
  check(dovra::showsFrontEnd(*target, "https://dovraapp.io"), "the target is a front-end document",
        *target);
  const std::string script =
      dovra::platform::bridgeWorldReplaceLocationScript("https://dovraapp.io", *target);
  const std::string_view prefix = "window.__shellBridgeReplaceLocation(\"https://dovraapp.io\",",
                         suffix = ")";
  check(script.starts_with(prefix) && script.ends_with(suffix), "the script's shape", script);
  auto literal = nlohmann::json::parse(
      script.substr(prefix.size(), script.size() - prefix.size() - suffix.size()), nullptr, false);
  check(literal.is_string() && literal.get<std::string>() == *target,
        "the script holds the target as a string literal", script);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto links = dovra::decodeLinkList(input)) {
    const std::string again = dovra::encodeLinkList(*links).dump();
    auto decodedAgain = dovra::decodeLinkList(again);
    check(decodedAgain && decodedAgain->size() == links->size(), "a link list decodes again",
          again);
    for (size_t i = 0; decodedAgain && i < links->size(); ++i)
      check((*decodedAgain)[i].href() == (*links)[i].href(), "links keep their text", again);
    checkReturnTarget(*links);
  }

  // A launch's command line: the links among the arguments after the program path.
  const auto argv = dovra::splitAtZeroBytes(input);
  const std::vector<std::string> schemes{"dovra"};
  const auto linkArguments = dovra::urlArgumentsOf(argv, schemes);
  check(linkArguments.size() < argv.size() || argv.empty(), "the program path is no link");
  const auto opened = dovra::parseOpenedUrls(linkArguments);
  check(opened.size() == linkArguments.size(), "every link argument parses");
  for (const auto& link : opened)
    check(link.scheme() == "dovra", "a link argument is of the deep-link scheme");
  checkReturnTarget(opened);
  return 0;
}
