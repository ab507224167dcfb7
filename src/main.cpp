#include <span>

#include "lister/program.h"

int main(int argc, char** argv) {
  return lister::run_program(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
