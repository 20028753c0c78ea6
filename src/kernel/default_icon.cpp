/*
 * Turns a character drawing into the default icon's RGBA bytes at compile time. Two static_asserts
 * hold the drawing to kIconSize rows of kIconSize characters, rasterize() maps each character to
 * four bytes, and defaultWindowIcon() returns a reference to the finished constant, which lives as
 * long as the program. An edit to the drawing has to keep both dimensions.
 */
#include "kernel/default_icon.h"

#include <string_view>

namespace dovra {
namespace {

// The wordmark "dovra" in a 5 by 7 pixel face with one blank column between letters,
// underlined. '#' is blue, anything else white.
constexpr std::string_view kArt[] = {
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "......#.........................",  //
    "......#.........................",  //
    "...####..###..#...#.#.##...###..",  //
    "..#...#.#...#.#...#.##..#.....#.",  //
    "..#...#.#...#.#...#.#......####.",  //
    "..#...#.#...#..#.#..#.....#...#.",  //
    "...####..###....#...#......####.",  //
    "................................",  //
    "................................",  //
    "..############################..",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
};
// The array takes its length from the initializer, so an added or dropped row is caught here.
static_assert(std::size(kArt) == kIconSize);

constexpr uint8_t kBlue[4] = {0x1e, 0x5b, 0xd8, 0xff};
constexpr uint8_t kWhite[4] = {0xff, 0xff, 0xff, 0xff};

constexpr WindowIcon rasterize() {
  WindowIcon pixels{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const uint8_t* color = kArt[y][x] == '#' ? kBlue : kWhite;
      // Row-major, four bytes a pixel: the '#' at row 11, column 6 starts at (11 * 32 + 6) * 4 =
      // 1432, so bytes 1432 to 1435 become 1e 5b d8 ff.
      for (int channel = 0; channel < 4; ++channel)
        pixels[(y * kIconSize + x) * 4 + channel] = color[channel];
    }
  }
  return pixels;
}

constexpr bool everyRowIsFull() {
  for (auto row : kArt)
    if (row.size() != kIconSize) return false;
  return true;
}
// rasterize() indexes each row up to kIconSize - 1, so a shorter row would be read past its end
// and a longer one would lose its right-hand part.
static_assert(everyRowIsFull());

constexpr WindowIcon kDefaultIcon = rasterize();

}  // namespace

const WindowIcon& defaultWindowIcon() { return kDefaultIcon; }

}  // namespace dovra
