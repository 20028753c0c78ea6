// The dovra executable. The command line is not interpreted here; only the single-instance
// service reads it.
#include "platform/gtk/gtk_platform.h"
#include "program/program.h"

int main(int argc, char** argv) {
  return dovra::runProgram({argv, argv + argc}, dovra::gtk::makeGtkPlatform);
}
