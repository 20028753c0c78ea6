/*
 * Both endings flush their line first; std::exit then runs exit handlers and static destructors
 * but does not destroy the callers' locals.
 */
#include "kernel/process_exit.h"

#include <cstdio>
#include <cstdlib>

namespace dovra {
namespace {

void writeLine(std::string_view message) {
  // The precision bounds the read, since a string_view need not end in a null.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

}  // namespace

void fatal(std::string_view message) {
  writeLine(message);
  std::exit(kStartupFailureStatus);
}

void fatalAtOnce(std::string_view message) {
  writeLine(message);
  std::_Exit(kStartupFailureStatus);
}

}  // namespace dovra
