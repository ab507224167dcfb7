#include "last_found.h"

#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/ascii.h"

namespace platform::dos {
namespace {

// A drive, a directory of up to 64 characters from the root and a name.
constexpr std::size_t directory_text_size = 3 + 64 + 1;

struct LastFound {
  char directory[directory_text_size];  // as `directory_of` writes it
  bool directory_known;
  bool found;
  std::uint32_t size;
  char name[sizeof FindRecord::name];
};

LastFound last{};

// The directory part of a path (up to its last separator or the drive's
// colon) in one spelling: upper case, "\" for "/", a run of separators as
// one, and no trailing separator but the root's. Blanks are dropped, as no
// DOS name holds one. False when it does not fit.
bool directory_of(std::string_view path, std::span<char> out) {
  std::size_t end = path.size();
  while (end > 0 && !is_path_separator(path[end - 1]) && path[end - 1] != ':') --end;
  std::size_t length = 0;
  for (std::size_t index = 0; index < end; ++index) {
    char c = path[index] == '/' ? '\\' : ascii_upper(path[index]);
    if (c == ' ' || (c == '\\' && length > 0 && out[length - 1] == '\\')) continue;
    if (length + 1 >= out.size()) return false;
    out[length++] = c;
  }
  const bool root_only = length == 1 || (length == 3 && out[1] == ':');
  if (length > 0 && out[length - 1] == '\\' && !root_only) --length;
  out[length] = '\0';
  return true;
}

std::string_view name_of(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !is_path_separator(path[start - 1]) && path[start - 1] != ':') --start;
  return {path.data() + start, path.size() - start};
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t index = 0; index < a.size(); ++index) {
    if (ascii_upper(a[index]) != ascii_upper(b[index])) return false;
  }
  return true;
}

}  // namespace

void note_search(const char* pattern) {
  last.found = false;
  last.directory_known = directory_of(pattern, last.directory);
}

void note_found(const FindRecord& record) {
  last.found = last.directory_known;
  last.size = record.size;
  std::memcpy(last.name, record.name, sizeof last.name);
  last.name[sizeof last.name - 1] = '\0';
}

void forget_found() {
  last.found = false;
}

bool found_size(const char* dos_path, std::uint32_t& size) {
  // DOS gives 0xFFFFFFFF for a size it cannot hold in the record.
  if (!last.found || last.size == 0xFFFFFFFF) return false;
  const std::string_view path(dos_path);
  char directory[directory_text_size];
  if (!same_name(name_of(path), last.name) || !directory_of(path, directory) ||
      std::string_view(directory) != last.directory) {
    return false;
  }
  size = last.size;
  return true;
}

}  // namespace platform::dos
