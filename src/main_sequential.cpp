// tomescan with its read-ahead off: every search and file call goes to the
// host when it is made. Built beside tomescan for tests, the benchmark and
// diagnosis (does a difference come from the read-ahead?); never installed.

#include <span>

#include "lister/program.h"
#include "platform/arguments.h"
#include "platform/dos_services.h"

int main(int argc, char** argv) {
  platform::set_read_ahead(false);
  return lister::run_program(platform::program_arguments(argc, argv));
}
