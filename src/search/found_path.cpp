/*
 * Takes DOS path texts apart into drive, directory, base name and extension, and joins such pieces
 * into a path again. The internal piece functions return views into the path they are given, so
 * that text must stay alive and unchanged until the pieces have been copied out. The public
 * functions copy or join these views in the caller's buffer. found_file_path takes its input from
 * find_state, which the spec search fills, and so describes the entry found last.
 */
#include "search/found_path.h"

#include <cstring>
#include <string_view>

#include "platform/ascii.h"
#include "search/spec_search.h"

namespace search {
namespace {

using platform::ascii_upper;
using platform::is_path_separator;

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

// The count of characters from text before the zero byte, a space or the
// byte `stop`, at most `limit`.
std::size_t run_length(const char* text, std::size_t limit, char stop) {
  std::size_t length = 0;
  while (length < limit && text[length] != '\0' && text[length] != ' ' && text[length] != stop)
    ++length;
  return length;
}

const char* after_drive_prefix(const char* text) {
  // The zero byte is tested first, so that text[1] is not read beyond the end of an empty text.
  if (text[0] == '\0' || text[1] != ':') return text;
  const char* rest = text + 2;
  while (*rest == ':' || *rest == ' ') ++rest;
  return rest;
}

// The pieces as views into the path, so that found_file_path joins them
// without copying each into a buffer of its own first.

// The drive character, upper-cased; the zero byte when there is none.
char drive_character(const char* path) {
  // Spaces only, unlike skip_blanks: the DOS routine stops at a tab, so "\tA:" has no drive.
  while (*path == ' ') ++path;
  if (path[0] == '\0' || path[1] != ':') return '\0';
  return ascii_upper(path[0]);
}

std::string_view directory_piece(const char* path) {
  const char* rest = after_drive_prefix(skip_blanks(path));
  if (*rest == '\0') return {};
  const char* last = nullptr;
  for (const char* p = rest + 1; *p != '\0'; ++p)
    if (is_path_separator(*p)) last = p;
  // No separator follows the first character: "\X" and "/X" both give the root "\", while "X"
  // gives nothing, so "C:X" does not turn into a path from the root.
  if (last == nullptr) return is_path_separator(*rest) ? "\\" : std::string_view();
  // The separator before the last component is left out, and so are spaces and separators in front
  // of it: "\A\\B" gives "\A". One character is always kept, so "\\X" still gives "\".
  auto length = static_cast<std::size_t>(last - rest);
  while (length > 1 && (rest[length - 1] == ' ' || is_path_separator(rest[length - 1]))) --length;
  return {rest, length};
}

std::string_view base_name_piece(const char* path) {
  const char* text = skip_blanks(path);
  const char* last_separator = nullptr;
  const char* last_colon = nullptr;
  for (const char* p = text; *p != '\0'; ++p) {
    if (is_path_separator(*p)) last_separator = p;
    if (*p == ':') last_colon = p;
  }
  // A separator outranks a colon wherever they stand; the colon counts only in a path such as
  // "C:NAME".
  const char* last = last_separator != nullptr ? last_separator : last_colon;
  const char* name = last == nullptr ? text : last + 1;
  // The name ends at its first dot but the extension starts at the last one, so "A.B.C" gives "A"
  // and ".C" and the middle is dropped.
  return {name, run_length(name, 8, '.')};
}

std::string_view extension_piece(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < 2) return {};
  for (std::size_t at = length; at-- > 0;) {
    const char c = path[at];
    if (is_path_separator(c) || c == ':') break;
    // The limit of 4 includes the dot: ".HTML" gives ".HTM".
    if (c == '.') return {path + at, run_length(path + at, 4, '\0')};
  }
  return {};
}

char* copy_view(std::string_view piece, std::span<char> out) {
  // An empty view may hold a null pointer, which must not reach memcpy.
  return piece.empty() ? empty_text(out) : copy_piece(piece.data(), piece.size(), out);
}

// The pieces one after another; the empty text when they do not fit.
char* join_pieces(std::span<char> out, std::initializer_list<std::string_view> pieces) {
  std::size_t total = 0;
  for (const std::string_view piece : pieces) total += piece.size();
  // Checked before anything is written, so out never holds part of a path. The pieces must not lie
  // in out, since they are read while it is being filled.
  if (total >= out.size()) return empty_text(out);
  std::size_t at = 0;
  for (const std::string_view piece : pieces) at += piece.copy(out.data() + at, piece.size());
  out[at] = '\0';
  return out.data();
}

char* merge_pieces(std::string_view drive, std::string_view directory, std::string_view base_name,
                   std::string_view extension, std::span<char> out) {
  // The root "\" already ends in a separator and gets no second one; an empty directory gets none,
  // which keeps "C:" and "X" as "C:X".
  const bool needs_separator = !directory.empty() && !is_path_separator(directory.back());
  const bool needs_dot = !extension.empty() && extension.front() != '.';
  return join_pieces(out, {drive, directory, needs_separator ? "\\" : "", base_name,
                           needs_dot ? "." : "", extension});
}

std::string_view view_of(const char* text) {
  // A string_view must not be built from a null pointer.
  return text == nullptr ? std::string_view() : std::string_view(text);
}

}  // namespace

char* found_file_path(std::span<char> out) noexcept {
  const char* name = find_state.entry.name;
  if (name[0] == '\0') return empty_text(out);
  // Splitting would ruin these names: ".." has an empty base name and the extension ".".
  if (platform::is_dot_name(name)) return copy_piece(name, std::strlen(name), out);
  const char* spec = find_state.current_spec;
  // There is no zero byte here, hence the explicit length 2 below. With the spec "C:\NG\*.NG" and
  // the name "A.NG" the result is "C:\NG\A.NG".
  const char drive[] = {drive_character(spec), ':'};
  const std::string_view drive_view = drive[0] != '\0' ? std::string_view(drive, 2) : "";
  return merge_pieces(drive_view, directory_piece(spec), base_name_piece(name),
                      extension_piece(name), out);
}

void split_path(const char* path, std::span<char> drive, std::span<char> directory,
                std::span<char> base_name, std::span<char> extension) noexcept {
  // Each call reads path afresh, so no buffer may overlap it.
  if (!drive.empty()) path_drive(path, drive);
  if (!directory.empty()) path_directory(path, directory);
  if (!base_name.empty()) path_base_name(path, base_name);
  if (!extension.empty()) path_extension(path, extension);
}

char* path_drive(const char* path, std::span<char> out) noexcept {
  const char drive = drive_character(path);
  if (drive == '\0' || out.size() < 3) return empty_text(out);
  out[0] = drive;
  out[1] = ':';
  out[2] = '\0';
  // The piece's room holds a second zero byte.
  if (out.size() > 3) out[3] = '\0';
  return out.data();
}

char* path_directory(const char* path, std::span<char> out) noexcept {
  return copy_view(directory_piece(path), out);
}

char* path_base_name(const char* path, std::span<char> out) noexcept {
  return copy_view(base_name_piece(path), out);
}

char* path_extension(const char* path, std::span<char> out) noexcept {
  return copy_view(extension_piece(path), out);
}

char* merge_path(const char* drive, const char* directory, const char* base_name,
                 const char* extension, std::span<char> out) noexcept {
  return merge_pieces(view_of(drive), view_of(directory), view_of(base_name), view_of(extension),
                      out);
}

const char* skip_blanks(const char* text) noexcept {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

char* concat_texts(std::span<char> out, std::initializer_list<const char*> texts) noexcept {
  std::size_t total = 0;
  for (const char* text : texts) total += std::strlen(text);
  // Equality is refused too, as the zero byte needs a place. Unlike merge_path, null texts are not
  // allowed here.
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
