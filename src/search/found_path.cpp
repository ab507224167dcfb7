#include "search/found_path.h"

#include <cstring>

#include "search/spec_search.h"

namespace search {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

char upper_case(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char* empty_text(std::span<char> out) {
  if (!out.empty()) out[0] = '\0';
  return out.data();
}

// The first `length` characters of text as the piece in out; the empty text
// when they and a zero byte do not fit.
char* copy_piece(const char* text, std::size_t length, std::span<char> out) {
  if (length >= out.size()) return empty_text(out);
  std::memcpy(out.data(), text, length);
  out[length] = '\0';
  return out.data();
}

// The count of characters from text before the zero byte, a space, or any
// byte of `stops`, at most `limit`.
std::size_t run_length(const char* text, std::size_t limit, const char* stops) {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0' && text[length] != ' ' &&
         std::strchr(stops, text[length]) == nullptr)
    ++length;
  return length;
}

// The position of the last byte of text that `wanted` accepts, or nullptr.
const char* last_of(const char* text, bool (*wanted)(char)) {
  const char* found = nullptr;
  for (const char* p = text; *p != '\0'; ++p)
    if (wanted(*p)) found = p;
  return found;
}

bool is_colon(char c) {
  return c == ':';
}

const char* after_drive_prefix(const char* text) {
  if (text[0] == '\0' || text[1] != ':') return text;
  const char* rest = text + 2;
  while (*rest == ':' || *rest == ' ') ++rest;
  return rest;
}

bool is_dot_name(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

char* found_file_path(std::span<char> out) {
  const char* name = find_state.entry.name;
  if (name[0] == '\0') return empty_text(out);
  if (is_dot_name(name)) return copy_piece(name, std::strlen(name), out);
  char drive[8];
  char directory[platform::path_max];
  char base_name[128];
  char extension[8];
  split_path(find_state.current_spec, drive, directory, {}, {});
  split_path(name, {}, {}, base_name, extension);
  return merge_path(drive, directory, base_name, extension, out);
}

void split_path(const char* path, std::span<char> drive, std::span<char> directory,
                std::span<char> base_name, std::span<char> extension) {
  if (!drive.empty()) path_drive(path, drive);
  if (!directory.empty()) path_directory(path, directory);
  if (!base_name.empty()) path_base_name(path, base_name);
  if (!extension.empty()) path_extension(path, extension);
}

char* path_drive(const char* path, std::span<char> out) {
  while (*path == ' ') ++path;
  if (path[0] == '\0' || path[1] != ':') return empty_text(out);
  if (out.size() < 3) return empty_text(out);
  out[0] = upper_case(path[0]);
  out[1] = ':';
  out[2] = '\0';
  // The piece's room holds a second zero byte.
  if (out.size() > 3) out[3] = '\0';
  return out.data();
}

char* path_directory(const char* path, std::span<char> out) {
  const char* rest = after_drive_prefix(skip_blanks(path));
  if (*rest == '\0') return empty_text(out);
  const char* last = last_of(rest + 1, is_separator);
  if (last == nullptr) return is_separator(*rest) ? copy_piece("\\", 1, out) : empty_text(out);
  auto length = static_cast<std::size_t>(last - rest);
  while (length > 1 && (rest[length - 1] == ' ' || is_separator(rest[length - 1]))) --length;
  return copy_piece(rest, length, out);
}

char* path_base_name(const char* path, std::span<char> out) {
  const char* text = skip_blanks(path);
  const char* last = last_of(text, is_separator);
  if (last == nullptr) last = last_of(text, is_colon);
  const char* name = last == nullptr ? text : last + 1;
  return copy_piece(name, run_length(name, 8, "."), out);
}

char* path_extension(const char* path, std::span<char> out) {
  const std::size_t length = std::strlen(path);
  if (length < 2) return empty_text(out);
  for (std::size_t at = length; at-- > 0;) {
    const char c = path[at];
    if (is_separator(c) || c == ':') break;
    if (c == '.') return copy_piece(path + at, run_length(path + at, 4, ""), out);
  }
  return empty_text(out);
}

char* merge_path(const char* drive, const char* directory, const char* base_name,
                 const char* extension, std::span<char> out) {
  if (drive == nullptr) drive = "";
  if (directory == nullptr) directory = "";
  if (base_name == nullptr) base_name = "";
  if (extension == nullptr) extension = "";
  const std::size_t directory_length = std::strlen(directory);
  const bool needs_separator =
      directory_length != 0 && !is_separator(directory[directory_length - 1]);
  const bool needs_dot = extension[0] != '\0' && extension[0] != '.';
  return concat_texts(out, {drive, directory, needs_separator ? "\\" : "", base_name,
                            needs_dot ? "." : "", extension});
}

const char* skip_blanks(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

char* concat_texts(std::span<char> out, std::initializer_list<const char*> texts) {
  std::size_t total = 0;
  for (const char* text : texts) total += std::strlen(text);
  if (total >= out.size()) return empty_text(out);
  std::size_t at = 0;
  for (const char* text : texts) {
    const std::size_t length = std::strlen(text);
    std::memcpy(out.data() + at, text, length);
    at += length;
  }
  out[at] = '\0';
  return out.data();
}

}  // namespace search
