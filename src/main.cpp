/*
 * Exits with the status that run_program returns for the arguments.
 */
#include <span>

#include "lister/program.h"
#include "platform/arguments.h"

int main(int argc, char** argv) {
  return lister::run_program(platform::program_arguments(argc, argv));
}
