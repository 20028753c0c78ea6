// The dovra executable on macOS: the shared program on the AppKit backend. The command line
// is not interpreted here; only the single-instance service reads it.
#include "platform/cocoa/cocoa_platform.h"
#include "program/program.h"

int main(int argc, char** argv) {
  return dovra::runProgram({argv, argv + argc}, dovra::platform::cocoa::makeCocoaPlatform);
}
