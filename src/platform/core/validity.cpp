#include "platform/core/validity.h"

namespace platform {
namespace {

std::uint32_t generation = 1;
std::uint32_t latest_build = 1;  // so that an index token never rests on no index

}  // namespace

std::uint32_t start_generation() {
  ++generation;
  if (generation == 0) generation = 1;
  return generation;
}

std::uint32_t note_index_build() {
  ++latest_build;
  if (latest_build == 0) latest_build = 1;
  return latest_build;
}

Token generation_token() {
  return {generation, 0};
}

Token index_token() {
  return {generation, latest_build};
}

bool still_current(Token token) {
  return token.generation == generation && (token.builds == 0 || token.builds == latest_build);
}

}  // namespace platform
