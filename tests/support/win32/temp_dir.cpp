/*
 * Gives Windows tests a scratch directory that lives as long as its TempDir object, plus helpers
 * that write files and set times by UTF-8 path. The constructor makes the directory and keeps its
 * path in path_, the members join relative names onto that path, and the destructor removes the
 * whole tree. Paths stay UTF-8 until a Win32 call needs them, when long_path makes them wide. A
 * failure to make the directory, write a file or set a time is recorded through ADD_FAILURE, not
 * thrown.
 */
#include "support/temp_dir.h"

#include <windows.h>

#include <atomic>

#include "gtest/gtest.h"
#include "support/dos_paths.h"
#include "support/win32/wide_path.h"

namespace test_support {
namespace {

// Shared by all TempDir objects in the process, and atomic so that threads constructing them at
// once draw different numbers.
std::atomic<unsigned> made_count{0};

// Removes the tree at the long path, read-only entries included.
void remove_tree(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring entry = path + L"\\" + name;
      // DeleteFileW refuses a read-only file, so the attributes are cleared first. The tests below
      // use the attributes saved in found.
      SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
      const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      // A directory that is a reparse point is removed as an entry of its own, without descending,
      // so the contents of its target survive.
      if (directory && !link) {
        remove_tree(entry);
      } else if (directory) {
        RemoveDirectoryW(entry.c_str());
      } else {
        DeleteFileW(entry.c_str());
      }
    } while (FindNextFileW(find, &found) != 0);
    // The search handle must be closed before the directory it lists can go.
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

// Makes each directory above the last separator: "C:\t\a\b.txt" gives C:\t, then C:\t\a. Results
// are ignored because the call also fails for a directory that already exists.
void make_parents(const std::string& path) {
  const std::wstring wide = long_path(path);
  // After "\\?\C:\", each separator ends a directory to make.
  for (std::size_t at = wide.find(L'\\', 7); at != std::wstring::npos;
       at = wide.find(L'\\', at + 1)) {
    CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
  }
}

}  // namespace

std::wstring widen(std::string_view text) {
  // The conversion call treats a length of zero as an error, so empty text returns early.
  if (text.empty()) return {};
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  return wide;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  return utf8;
}

std::wstring long_path(std::string_view path) {
  std::wstring wide = widen(path);
  // The "\\?\" prefix turns off the system's own slash conversion, so it has to happen here.
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // "C:\a" gets the prefix; "C:a" and "a\b" do not, since a prefixed path is never resolved
  // against the current directory.
  const bool full = wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\';
  return full ? L"\\\\?\\" + wide : wide;
}

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  // A result above MAX_PATH is the size needed, not a length written. Returning here leaves path_
  // empty, which tells the destructor to remove nothing.
  if (length == 0 || length > MAX_PATH) {
    ADD_FAILURE() << "no temporary directory";
    return;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = "tomescan-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(made_count++);
    const std::string candidate = narrow(std::wstring_view(base, length)) + name;
    // Creation fails if the name exists, so success means a new, empty directory. Otherwise the
    // next attempt draws a new number.
    if (CreateDirectoryW(long_path(candidate).c_str(), nullptr) != 0) {
      path_ = candidate;
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temporary directory";
}

TempDir::~TempDir() {
  if (!path_.empty()) remove_tree(long_path(path_));
}

std::string TempDir::operator/(std::string_view relative) const {
  std::string joined = path_ + "\\" + std::string(relative);
  for (char& c : joined) {
    if (c == '/') c = '\\';
  }
  return joined;
}

void TempDir::write_file(std::string_view relative, std::string_view bytes) const {
  const std::string full = *this / relative;
  make_parents(full);
  write_host_file(full, bytes);
}

void TempDir::make_dir(std::string_view relative) const {
  // The added separator makes make_parents create the last component too.
  make_parents(*this / relative + "\\");
}

void write_host_file(const std::string& path, std::string_view bytes) {
  const HANDLE file = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot create " << path << ": error " << GetLastError();
    return;
  }
  DWORD written = 0;
  if (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) == 0 ||
      written != bytes.size()) {
    ADD_FAILURE() << "cannot write " << path << ": error " << GetLastError();
  }
  CloseHandle(file);
}

// Takes local time and converts it to UTC under the current time zone, because file times are
// stored in UTC.
void set_mtime(const std::string& path, int year, int month, int day, int hour, int minute,
               int second) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(month);
  local.wDay = static_cast<WORD>(day);
  local.wHour = static_cast<WORD>(hour);
  local.wMinute = static_cast<WORD>(minute);
  local.wSecond = static_cast<WORD>(second);
  SYSTEMTIME universal{};
  FILETIME when{};
  // Backup semantics let this open directories as well as files.
  const HANDLE file = CreateFileW(long_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // Each step needs the result of the one before, and the chain stops at the first failure.
  if (file == INVALID_HANDLE_VALUE ||
      TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) == 0 ||
      SystemTimeToFileTime(&universal, &when) == 0 ||
      SetFileTime(file, nullptr, nullptr, &when) == 0) {
    ADD_FAILURE() << "cannot set the time of " << path << ": error " << GetLastError();
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

bool running_as_root() {
  return false;
}

std::string dos(const std::string& host_path) {
  return host_path;
}

}  // namespace test_support
