// The host seam's drive, directory and file operations on Windows: the real
// drive letters, every path opened by its full "\\?\" form (so that long
// paths work and a name such as CON.NG is a file, not a device), and one
// enumeration per directory that gives each entry's names and facts.

#include "platform/host/file_system.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "platform/dos_services.h"
#include "wide_text.h"

namespace platform::host {
namespace {

// A UTF-8 path never has more UTF-16 units than bytes; room for the "\\?\UNC"
// prefix and a "\*" pattern besides.
constexpr std::size_t wide_path_max = path_max + 16;
using WidePath = wchar_t[wide_path_max];

constexpr std::int64_t ns_per_tick = 100;
// A UTF-16 name of 255 units takes at most three bytes a unit in UTF-8.
constexpr std::size_t name_max = 3 * MAX_PATH + 1;
// The attribute bits that DOS knows, which Windows keeps as DOS kept them.
constexpr DWORD dos_attribute_bits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                     FILE_ATTRIBUTE_ARCHIVE;
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The one map from a failed call's error to the DOS error. Windows keeps
// DOS's own numbers for the errors DOS knew.
DosError dos_error_from(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return DosError::file_not_found;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return DosError::path_not_found;
    case ERROR_TOO_MANY_OPEN_FILES:
      return DosError::too_many_open_files;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return DosError::insufficient_memory;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANT_ACCESS_FILE:
      return DosError::access_denied;
    case ERROR_INVALID_HANDLE:
      return DosError::invalid_handle;
    case ERROR_NO_MORE_FILES:
      return DosError::no_more_files;
    case ERROR_READ_FAULT:
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_NOT_READY:
    case ERROR_IO_DEVICE:
      return DosError::read_fault;
    default:
      return DosError::general_failure;
  }
}

bool is_slash(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool is_drive_letter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// The length of the root at the start of a full path: "X:\" or
// "\\server\share\" (the last separator counted when present); 0 when the
// path has none.
std::size_t root_length(std::wstring_view path) {
  if (path.size() >= 3 && is_drive_letter(path[0]) && path[1] == L':' && is_slash(path[2])) {
    return 3;
  }
  if (path.size() < 3 || !is_slash(path[0]) || !is_slash(path[1]) || is_slash(path[2])) return 0;
  std::size_t at = 2;
  for (int part = 0; part < 2; ++part) {
    const std::size_t start = at;
    while (at < path.size() && !is_slash(path[at])) ++at;
    if (at == start) return 0;
    if (at < path.size()) ++at;
  }
  return at;
}

// Appends text to the wide path at `length`; false when it does not fit.
bool append(std::span<wchar_t> out, std::size_t& length, std::wstring_view text) {
  if (length + text.size() >= out.size()) return false;
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(length));
  length += text.size();
  out[length] = L'\0';
  return true;
}

bool is_device_or_long_form(std::wstring_view path) {
  return path.size() >= 4 && is_slash(path[0]) && is_slash(path[1]) &&
         (path[2] == L'.' || path[2] == L'?') && is_slash(path[3]);
}

// The UTF-8 path in UTF-16, from the current directory when it is relative.
bool full_wide_path(const char* path, WidePath& out, std::size_t& length) {
  length = to_wide(path, out);
  if (length == 0 && path[0] != '\0') return false;
  out[length] = L'\0';
  if (root_length({out, length}) != 0 || is_device_or_long_form({out, length})) return true;
  WidePath relative;
  std::copy(out, out + length + 1, relative);
  const DWORD got = GetCurrentDirectoryW(wide_path_max, out);
  if (got == 0 || got >= wide_path_max) return false;
  std::size_t full_length = got;
  if (!append(out, full_length, L"\\") || !append(out, full_length, {relative, length})) {
    return false;
  }
  length = full_length;
  return true;
}

// Appends the components after the root, "." and ".." resolved by the text:
// ".." goes back to the separator before the last component, never past the
// root, which ends at `root_end`. Each component is followed by a separator.
bool append_components(std::wstring_view path, std::span<wchar_t> out, std::size_t& length,
                       std::size_t root_end) {
  for (std::size_t at = root_length(path); at < path.size();) {
    std::size_t end = at;
    while (end < path.size() && !is_slash(path[end])) ++end;
    const std::wstring_view component = path.substr(at, end - at);
    at = end + 1;
    if (component == L"..") {
      if (length > root_end) --length;
      while (length > root_end && out[length - 1] != L'\\') --length;
      out[length] = L'\0';
    } else if (!component.empty() && component != L"." &&
               (!append(out, length, component) || !append(out, length, L"\\"))) {
      return false;
    }
  }
  return true;
}

// The full path in the "\\?\" form, which Windows takes as it stands: so
// "." and ".." are resolved here, by the text, as Windows resolves them, and
// nothing else of a name is changed. A relative path starts from the current
// directory; a path in a device's or that form already stands as it is.
// `pattern` is appended after a separator. False when it does not fit or is
// not UTF-8.
bool long_form(const char* path, WidePath& out, std::wstring_view pattern = {}) {
  WidePath full;
  std::size_t full_length = 0;
  if (!full_wide_path(path, full, full_length)) return false;
  const std::wstring_view whole(full, full_length);
  std::size_t length = 0;
  if (is_device_or_long_form(whole)) {
    return append(out, length, whole) &&
           (pattern.empty() || (append(out, length, L"\\") && append(out, length, pattern)));
  }
  const std::size_t root = root_length(whole);
  if (root == 0) return false;
  // A drive's root is "X:\"; any other root is a share's.
  const bool unc = root != 3;
  if (!append(out, length, unc ? L"\\\\?\\UNC\\" : L"\\\\?\\")) return false;
  for (std::size_t i = unc ? 2 : 0; i < root; ++i) {
    if (!append(out, length, is_slash(whole[i]) ? L"\\" : whole.substr(i, 1))) return false;
  }
  if (out[length - 1] != L'\\' && !append(out, length, L"\\")) return false;
  const std::size_t root_end = length;
  if (!append_components(whole, out, length, root_end)) return false;
  if (!pattern.empty()) return append(out, length, pattern);
  // No separator after the last component, but after the root ("C:\").
  if (length > root_end) out[--length] = L'\0';
  return true;
}

std::int64_t ticks_of(const FILETIME& time) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 |
                                   time.dwLowDateTime);
}

std::int64_t ticks_of(const LARGE_INTEGER& time) {
  return time.QuadPart;
}

DosStamp dos_stamp_of(const FILETIME& utc) {
  SYSTEMTIME universal{};
  SYSTEMTIME local{};
  if (FileTimeToSystemTime(&utc, &universal) == 0 ||
      SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local) == 0) {
    // Beyond what the calendar of the host holds: clamped as any time out of
    // range (a FILETIME never lies before 1601).
    return pack_dos_stamp(dos_last_year + 1, 1, 1, 0, 0, 0);
  }
  return pack_dos_stamp(local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute,
                        local.wSecond);
}

// A reparse point that names another entry (a symbolic link, a junction) is
// followed; other kinds (a deduplicated or cloud file) are the file itself.
bool is_followed_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

EntryInfo info_of(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& written) {
  EntryInfo info{};
  info.attribute = static_cast<std::uint8_t>(attributes & dos_attribute_bits);
  info.regular = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  info.size = info.regular ? static_cast<std::uint64_t>(size_high) << 32 | size_low : 0;
  info.stamp = dos_stamp_of(written);
  return info;
}

HANDLE open_for_facts(const WidePath& path) {
  // Backup semantics: a directory opens as well as a file; no access right
  // beyond its attributes is asked for, so no sharing stands in the way.
  return CreateFileW(path, FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What the entry at the path is, links followed. A link that leads nowhere
// is itself, a system entry. The failure as a DOS code.
DosError examine(const WidePath& path, EntryInfo& out) {
  HANDLE handle = open_for_facts(path);
  if (handle != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION facts{};
    const bool known = GetFileInformationByHandle(handle, &facts) != 0;
    CloseHandle(handle);
    if (known) {
      out = info_of(facts.dwFileAttributes, facts.nFileSizeHigh, facts.nFileSizeLow,
                    facts.ftLastWriteTime);
      return DosError::none;
    }
  }
  const DWORD error = GetLastError();
  WIN32_FILE_ATTRIBUTE_DATA own{};
  if (GetFileAttributesExW(path, GetFileExInfoStandard, &own) == 0) return dos_error_from(error);
  out = info_of(FILE_ATTRIBUTE_SYSTEM, 0, 0, own.ftLastWriteTime);
  out.regular = false;
  return DosError::none;
}

// The stamp of the directory at the path: path_not_found when it is no
// directory.
DosError directory_facts(const WidePath& path, ChangeStamp& stamp) {
  HANDLE handle = open_for_facts(path);
  if (handle == INVALID_HANDLE_VALUE) return dos_error_from(GetLastError());
  BY_HANDLE_FILE_INFORMATION facts{};
  FILE_BASIC_INFO times{};
  const bool known = GetFileInformationByHandle(handle, &facts) != 0 &&
                     GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times) != 0;
  const DWORD error = known ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  if (!known) return dos_error_from(error);
  if ((facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return DosError::path_not_found;
  stamp.volume = facts.dwVolumeSerialNumber;
  stamp.node = static_cast<std::uint64_t>(facts.nFileIndexHigh) << 32 | facts.nFileIndexLow;
  stamp.modified_ns = ticks_of(times.LastWriteTime) * ns_per_tick;
  stamp.changed_ns = ticks_of(times.ChangeTime) * ns_per_tick;
  return DosError::none;
}

// An open directory: its enumeration, the entry it gave first, and its own
// path, from which entries are examined.
struct DirectoryState {
  HANDLE find;
  bool first_pending;
  WIN32_FIND_DATAW found;
  WidePath path;
  std::size_t path_length;
  char name[name_max];
  char short_name[short_name_max + 1];
};

DirectoryState* state_of(const Directory& directory) {
  return static_cast<DirectoryState*>(directory.state);
}

// The entry's full path: the directory's and the name.
bool entry_path(const DirectoryState& state, const char* name, WidePath& out) {
  std::copy(state.path, state.path + state.path_length, out);
  std::size_t length = state.path_length;
  if (out[length - 1] != L'\\') out[length++] = L'\\';
  length = to_wide(name, std::span<wchar_t>(out, wide_path_max - 1), length);
  if (length == 0) return false;
  out[length] = L'\0';
  return true;
}

bool is_dot_name(const wchar_t* name) {
  return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

// The current directory of the drive, as Windows keeps one per drive.
bool current_directory_of(char drive, WidePath& out) {
  const wchar_t relative[] = {static_cast<wchar_t>(drive), L':', L'\0'};
  const DWORD got = drive == current_drive()
                        ? GetCurrentDirectoryW(wide_path_max, out)
                        : GetFullPathNameW(relative, wide_path_max, out, nullptr);
  return got != 0 && got < wide_path_max;
}

// The drive of the current directory; 0 when it is on no drive (a share).
char drive_of_current_directory() {
  WidePath current;
  const DWORD got = GetCurrentDirectoryW(wide_path_max, current);
  if (got < 2 || got >= wide_path_max || current[1] != L':' || !is_drive_letter(current[0]))
    return 0;
  const auto letter = static_cast<char>(current[0]);
  return letter >= 'a' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

}  // namespace

char current_drive() {
  return drive_of_current_directory();
}

bool drive_exists(char drive) {
  if (drive < 'A' || drive > 'Z') return false;
  return (GetLogicalDrives() >> (drive - 'A') & 1U) != 0;
}

std::size_t share_length(std::string_view dos_path) {
  // "\\server\share": two separators, then the server and the share. A
  // device's path ("\\.\", "\\?\") names no share.
  const auto slash = [](char c) { return c == '\\' || c == '/'; };
  if (dos_path.size() < 5 || !slash(dos_path[0]) || !slash(dos_path[1])) return 0;
  std::size_t at = 2;
  for (int part = 0; part < 2; ++part) {
    const std::size_t start = at;
    while (at < dos_path.size() && !slash(dos_path[at])) ++at;
    const std::string_view text = dos_path.substr(start, at - start);
    if (text.empty() || (part == 0 && (text == "." || text == "?" || at == dos_path.size()))) {
      return 0;
    }
    if (part == 0) ++at;
  }
  return at;
}

DosError path_start(char drive, bool rooted, HostPath& out) {
  const bool current = drive == 0 || drive == current_drive();
  if (!current && !drive_exists(drive)) return DosError::path_not_found;
  WidePath start;
  if (rooted && current) {
    // The root of the current directory, which may be a share's.
    if (GetFullPathNameW(L"\\", wide_path_max, start, nullptr) == 0) {
      return DosError::path_not_found;
    }
  } else if (rooted) {
    const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
    std::copy(root, root + 4, start);
  } else if (!current_directory_of(current ? current_drive() : drive, start)) {
    return DosError::path_not_found;
  }
  out.length = to_utf8(start, std::span<char>(out.text, sizeof out.text - 1));
  out.text[out.length] = '\0';
  return out.length != 0 ? DosError::none : DosError::path_not_found;
}

DosError open_directory(const char* path, Directory& out, DirectoryFacts& facts) {
  std::unique_ptr<DirectoryState> state(new (std::nothrow) DirectoryState{});
  if (state == nullptr) return DosError::insufficient_memory;
  WidePath pattern;
  if (!long_form(path, state->path) || !long_form(path, pattern, L"*"))
    return DosError::path_not_found;
  state->path_length = std::wcslen(state->path);
  const DosError error = directory_facts(state->path, facts.stamp);
  // A directory that is not there is a path that is not found.
  if (error != DosError::none) {
    return error == DosError::file_not_found ? DosError::path_not_found : error;
  }
  // Only a root keeps its separator at the end in the long form.
  facts.is_root = state->path[state->path_length - 1] == L'\\';
  state->find = FindFirstFileExW(pattern, FindExInfoStandard, &state->found, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (state->find == INVALID_HANDLE_VALUE) {
    const DosError find_error = dos_error_from(GetLastError());
    // A directory with no entries at all (a drive's empty root) finds none.
    if (find_error != DosError::file_not_found && find_error != DosError::no_more_files) {
      return find_error;
    }
  }
  state->first_pending = state->find != INVALID_HANDLE_VALUE;
  out.state = state.release();
  return DosError::none;
}

DosError next_entry(Directory& directory, HostEntry& out) {
  DirectoryState& state = *state_of(directory);
  for (;;) {
    if (state.find == INVALID_HANDLE_VALUE) return DosError::no_more_files;
    if (!state.first_pending && FindNextFileW(state.find, &state.found) == 0) {
      const DWORD error = GetLastError();
      FindClose(state.find);
      state.find = INVALID_HANDLE_VALUE;
      return dos_error_from(error);
    }
    state.first_pending = false;
    const WIN32_FIND_DATAW& found = state.found;
    if (is_dot_name(found.cFileName)) continue;
    const std::size_t length = to_utf8(found.cFileName, std::span(state.name, name_max - 1));
    if (length == 0) continue;
    state.name[length] = '\0';
    const std::size_t short_length =
        to_utf8(found.cAlternateFileName, std::span(state.short_name, short_name_max));
    state.short_name[short_length] = '\0';
    out.name = std::string_view(state.name, length);
    out.short_name = std::string_view(state.short_name, short_length);
    out.has_info = !is_followed_link(found.dwFileAttributes, found.dwReserved0);
    out.info = info_of(found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow,
                       found.ftLastWriteTime);
    const bool is_directory = (out.info.attribute & attr_directory) != 0;
    out.type = !out.has_info  ? EntryType::unknown
               : is_directory ? EntryType::directory
                              : EntryType::other;
    return DosError::none;
  }
}

DosError entry_info(const Directory& directory, const char* name, EntryInfo& out) {
  WidePath path;
  if (!entry_path(*state_of(directory), name, path)) return DosError::file_not_found;
  return examine(path, out);
}

void close_directory(Directory& directory) {
  const std::unique_ptr<DirectoryState> state(state_of(directory));
  directory.state = nullptr;
  if (state != nullptr && state->find != INVALID_HANDLE_VALUE) FindClose(state->find);
}

std::optional<ChangeStamp> directory_stamp(const char* path) {
  WidePath wide;
  ChangeStamp stamp{};
  if (!long_form(path, wide) || directory_facts(wide, stamp) != DosError::none) return std::nullopt;
  return stamp;
}

DosError path_info(const char* path, EntryInfo& out) {
  WidePath wide;
  if (!long_form(path, wide)) return DosError::path_not_found;
  return examine(wide, out);
}

DosError path_info_by_host_rule(const char* path, EntryInfo& out) {
  // The file system finds a name without regard to case by its own rule,
  // which reaches past ASCII.
  return path_info(path, out);
}

bool may_enter(const char* path) {
  WidePath wide;
  if (!long_form(path, wide)) return false;
  HANDLE handle = CreateFileW(wide, FILE_TRAVERSE, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

std::int64_t now_ns() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return ticks_of(now) * ns_per_tick;
}

DosError open_file(const char* path, FileHandle& out, std::uint64_t& size) {
  WidePath wide;
  if (!long_form(path, wide)) return DosError::path_not_found;
  // Every kind of sharing, so that a listing never stands in the way of a
  // program that writes, renames or deletes the file.
  HANDLE handle = CreateFileW(wide, GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return dos_error_from(GetLastError());
  LARGE_INTEGER length{};
  if (GetFileType(handle) != FILE_TYPE_DISK || GetFileSizeEx(handle, &length) == 0) {
    CloseHandle(handle);
    return DosError::access_denied;
  }
  out = std::bit_cast<FileHandle>(handle);
  size = static_cast<std::uint64_t>(length.QuadPart);
  return DosError::none;
}

DosError read_file(FileHandle file, void* buffer, std::size_t count, std::size_t& got) {
  const auto request = static_cast<DWORD>(std::min<std::size_t>(count, 1U << 30));
  DWORD read_now = 0;
  got = 0;
  if (ReadFile(std::bit_cast<HANDLE>(file), buffer, request, &read_now, nullptr) == 0) {
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return DosError::none;
    return dos_error_from(error);
  }
  got = read_now;
  return DosError::none;
}

DosError close_file(FileHandle file) {
  if (CloseHandle(std::bit_cast<HANDLE>(file)) != 0) return DosError::none;
  return dos_error_from(GetLastError());
}

}  // namespace platform::host
