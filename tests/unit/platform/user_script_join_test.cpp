// Which of a window's document-start scripts are installed as one, and in what order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/user_script_join.h"

namespace dovra::platform {
namespace {

// A script whose text is "@" and its name.
UserScript script(std::string name, bool mainFrameOnly = true,
                  ScriptWorld world = ScriptWorld::Page) {
  UserScript made;
  made.source = "@" + std::move(name);
  made.mainFrameOnly = mainFrameOnly;
  made.world = world;
  if (world == ScriptWorld::Bridge) made.bridgeKey = "key";
  return made;
}

// What a script is, in a few letters: its world, its frames, and the parts it holds.
std::string shape(const UserScript& made) {
  std::string out = made.world == ScriptWorld::Bridge ? "bridge" : "page";
  out += made.mainFrameOnly ? "/top:" : "/all:";
  for (std::size_t at = made.source.find('@'); at != std::string::npos;
       at = made.source.find('@', at + 1))
    out += made.source[at + 1];
  return out;
}

TEST(UserScriptJoin, NeighboursForTheSameWorldAndFramesBecomeOneInTheirOrder) {
  struct Case {
    const char* what;
    std::vector<UserScript> scripts;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one script is left as it is", {script("A")}, {"page/top:A"}},
      {"page scripts for the top document",
       {script("A"), script("B"), script("C")},
       {"page/top:ABC"}},
      {"the bridge's world stays apart, before and after",
       {script("A", true, ScriptWorld::Bridge), script("B"), script("C"),
        script("D", true, ScriptWorld::Bridge)},
       {"bridge/top:A", "page/top:BC", "bridge/top:D"}},
      {"a script for every frame between two for the top one keeps the order",
       {script("A"), script("B", false), script("C")},
       {"page/top:A", "page/all:B", "page/top:C"}},
      {"runs for every frame join too",
       {script("A", false), script("B", false), script("C")},
       {"page/all:AB", "page/top:C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> shapes;
    for (const auto& made : joinUserScripts(c.scripts)) shapes.push_back(shape(made));
    EXPECT_EQ(shapes, c.expected);
  }
}

TEST(UserScriptJoin, AJoinedScriptKeepsTheBridgeKeyAndEachPartWhole) {
  auto joined = joinUserScripts({script("A // a comment that ends the part"), script("B")});
  ASSERT_EQ(joined.size(), 1u);
  // Each part in a block of its own, whose error is reported and does not stop the next;
  // a part that ends in a line comment does not swallow what follows it.
  EXPECT_EQ(joined[0].source,
            "try {\n@A // a comment that ends the part\n} catch (error) {\n"
            "  Promise.reject(error);\n}\n"
            "try {\n@B\n} catch (error) {\n  Promise.reject(error);\n}\n");

  auto bridge = joinUserScripts({script("A", true, ScriptWorld::Bridge)});
  ASSERT_EQ(bridge.size(), 1u);
  EXPECT_EQ(bridge[0].bridgeKey, "key");
}

}  // namespace
}  // namespace dovra::platform
