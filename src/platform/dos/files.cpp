// Files and directories by DOS path, over DOS's own handles and its current
// drive and directory.

#include "platform/files.h"

#include "dos_call.h"
#include "last_found.h"
#include "platform/dos_services.h"

namespace platform {
namespace {

// Read only; from DOS 3 on, denying nobody, so that a guide another program
// holds open is still listed. DOS 2 knows only the access bits.
std::uint16_t open_mode() {
  return get_version().major >= 3 ? 0x40 : 0x00;
}

bool close_handle(std::uint16_t handle) {
  dos::Registers r{dos::service(0x3E), handle, 0, 0, 0, 0};
  return !dos::call_dos(r);
}

// Copies the text into out with a zero byte; false, with out empty, when it
// does not fit.
bool copy_path_text(const char* text, std::span<char> out) {
  if (out.empty()) return false;
  std::size_t length = 0;
  while (text[length] != '\0') {
    if (length + 1 == out.size()) {
      out[0] = '\0';
      return false;
    }
    out[length] = text[length];
    ++length;
  }
  out[length] = '\0';
  return true;
}

// A path of a directory of the drive, from its root, for 3Bh.
constexpr std::size_t directory_path_size = 3 + 64 + 1;

}  // namespace

FileHandle open_file(const char* dos_path) {
  dos::Registers r{static_cast<std::uint16_t>(dos::service(0x3D) | open_mode()),
                   0,
                   0,
                   dos::offset_of(dos_path),
                   0,
                   0};
  if (dos::call_dos(r)) return no_file;
  // DOS opens a device by its name in any directory (CON.NG is the console):
  // reading it would wait for the keyboard, so only a file counts.
  if (dos::is_device(r.ax)) {
    close_handle(r.ax);
    return no_file;
  }
  return r.ax;
}

long read_file(FileHandle file, void* buffer, std::size_t count) {
  // One request reads less than 64 KiB.
  const auto asked = static_cast<std::uint16_t>(count > 0xFFFF ? 0xFFFF : count);
  dos::Registers r{
      dos::service(0x3F), static_cast<std::uint16_t>(file), asked, dos::offset_of(buffer), 0, 0};
  return dos::call_dos(r) ? -1 : long{r.ax};
}

void close_file(FileHandle file) {
  close_handle(static_cast<std::uint16_t>(file));
}

std::int64_t file_size(const char* dos_path) {
  // The file the search has just found: its record holds the size, and an
  // open more per listed guide would double what a listing costs on DOS.
  std::uint32_t found = 0;
  if (dos::found_size(dos_path, found)) return found;
  const FileHandle file = open_file(dos_path);
  if (file == no_file) return -1;
  const auto handle = static_cast<std::uint16_t>(file);
  // The position of the end, moved to from the start, is the size: the
  // content is not read.
  dos::Registers r{dos::service(0x42, 0x02), handle, 0, 0, 0, 0};
  const bool failed = dos::call_dos(r);
  const bool closed = close_handle(handle);
  if (failed || !closed) return -1;
  return std::int64_t{r.dx} << 16 | r.ax;
}

bool is_directory(const char* text) {
  while (*text == ' ') ++text;
  char path[directory_path_size];
  std::size_t length = 0;
  while (text[length] != '\0' && text[length] != ' ') {
    if (length + 1 == sizeof path) return false;  // longer than DOS takes
    // No DOS name holds a wildcard, so a pattern is never a directory. Some
    // DOS emulators let 3Bh enter the first match of one (REAL\*.*), which
    // would make a spec of it a directory's two specs.
    if (text[length] == '*' || text[length] == '?') return false;
    path[length] = text[length];
    ++length;
  }
  if (length == 0) return false;
  path[length] = '\0';
  // The drive the text names keeps its current directory across the test:
  // 47h gives it (and fails for a drive that does not exist), 3Bh tries the
  // text and then goes back. 3Bh never changes the current drive.
  std::uint8_t drive = 0;  // the current drive
  if (length >= 2 && path[1] == ':') {
    const char letter = static_cast<char>(path[0] & ~0x20);
    if (letter < 'A' || letter > 'Z') return false;
    drive = static_cast<std::uint8_t>(letter - 'A' + 1);
  }
  char saved[directory_path_size] = {'A', ':', '\\'};
  if (drive != 0) {
    saved[0] = static_cast<char>('A' + drive - 1);
  } else {
    dos::Registers current{dos::service(0x19), 0, 0, 0, 0, 0};
    dos::call_dos(current);
    saved[0] = static_cast<char>('A' + (current.ax & 0xFF));
  }
  dos::Registers get{dos::service(0x47), 0, 0, drive, dos::offset_of(saved + 3), 0};
  if (dos::call_dos(get)) return false;
  dos::Registers change{dos::service(0x3B), 0, 0, dos::offset_of(path), 0, 0};
  if (dos::call_dos(change)) return false;
  dos::Registers back{dos::service(0x3B), 0, 0, dos::offset_of(saved), 0, 0};
  dos::call_dos(back);
  return true;
}

// A DOS directory has one path: no link leads to it, and so no walk can
// come back to it.
void forget_entered_directories() {}

bool enter_directory_once(const char* /*pattern*/) {
  return true;
}

// DOS has no permissions: a directory may always be entered.
std::uint16_t directory_status(const char* text) {
  return is_directory(text) ? dos_ok : dos_path_not_found;
}

// DOS paths never start with "/": such an argument is an option.
bool names_path_from_root(const char* /*text*/) {
  return false;
}

// DOS names are the only names, and none holds a blank, ';' or ',': there is
// nothing to rename.
bool with_dos_names(const char* /*text*/, std::string_view /*marks*/, std::span<char> /*out*/) {
  return false;
}

// DOS names are the names, and DOS paths the paths: each is given back as
// the search found it.
bool host_name(const char* dos_path, std::span<char> out) {
  const char* name = dos_path;
  for (const char* at = dos_path; *at != '\0'; ++at) {
    if (*at == '\\' || *at == '/' || *at == ':') name = at + 1;
  }
  return copy_path_text(name, out);
}

bool host_path(const char* dos_path, std::span<char> out) {
  return copy_path_text(dos_path, out);
}

}  // namespace platform
