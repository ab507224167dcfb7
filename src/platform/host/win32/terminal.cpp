// The host seam's process and console operations on Windows: the command
// line read as UTF-16, standard output through the console's wide-character
// output when it is a console, the console window's rows, and the one-key
// read of a pause with the console's input mode given back.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <optional>

#include "platform/host/terminal.h"
#include "wide_text.h"

namespace platform::host {
namespace {

// The status a POSIX shell gives a filter ended by a closed pipe, so that a
// script sees the same on either host.
constexpr UINT broken_pipe_status = 141;

// The longest command line Windows passes, in UTF-16 units; each unit takes
// at most three bytes of UTF-8, and each argument at least one unit and a
// separator.
constexpr std::size_t command_line_max = 32768;
char argument_text[3 * command_line_max];
const char* argument_list[command_line_max / 2 + 1];

// Converted text waits here on its way to the console.
constexpr std::size_t wide_chunk = 4096;
// The start of a UTF-8 sequence that the last write cut off.
char held_bytes[4];
std::size_t held_count = 0;

HANDLE standard(DWORD which) {
  return GetStdHandle(which);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// Writes UTF-8 text to a console as wide characters; false on failure.
bool write_console(HANDLE console, std::string_view text) {
  wchar_t wide[wide_chunk];
  while (!text.empty()) {
    // A cut never splits a sequence: at most a quarter of a chunk's bytes
    // make up a chunk's units.
    std::string_view part = text.substr(0, wide_chunk);
    part = part.substr(0, whole_sequences(part));
    if (part.empty()) part = text.substr(0, std::min<std::size_t>(text.size(), 4));
    const std::size_t units = to_wide(part, wide);
    text.remove_prefix(part.size());
    DWORD written = 0;
    for (std::size_t done = 0; done < units; done += written) {
      if (WriteConsoleW(console, wide + done, static_cast<DWORD>(units - done), &written,
                        nullptr) == 0 ||
          written == 0) {
        return false;
      }
    }
  }
  return true;
}

// The text that can go to the console now: what the last write held back,
// then this one's bytes up to their last whole sequence; the rest is held.
int write_console_output(HANDLE console, const char* data, std::size_t size) {
  std::string_view text(data, size);
  if (held_count > 0) {
    char joined[8];
    std::size_t joined_count = held_count;
    std::copy(held_bytes, held_bytes + held_count, joined);
    while (joined_count < 4 && !text.empty() &&
           whole_sequences({joined, joined_count}) != joined_count) {
      joined[joined_count++] = text.front();
      text.remove_prefix(1);
    }
    held_count = 0;
    if (!write_console(console, {joined, joined_count})) return static_cast<int>(GetLastError());
  }
  const std::size_t whole = whole_sequences(text);
  held_count = text.size() - whole;
  std::copy(text.begin() + static_cast<std::ptrdiff_t>(whole), text.end(), held_bytes);
  return write_console(console, text.substr(0, whole)) ? 0 : static_cast<int>(GetLastError());
}

int write_bytes(HANDLE handle, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const auto request = static_cast<DWORD>(std::min<std::size_t>(size - done, 1U << 30));
    DWORD written = 0;
    if (WriteFile(handle, data + done, request, &written, nullptr) == 0) {
      const DWORD error = GetLastError();
      // A reader that left: Windows says no data or broken pipe, Wine says not
      // connected for a Unix pipe, as named pipes do.
      if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
          error == ERROR_PIPE_NOT_CONNECTED) {
        ExitProcess(broken_pipe_status);
      }
      return static_cast<int>(error);
    }
    done += written;
  }
  return 0;
}

// The console input's mode while a key is awaited, given back by the handler
// when the program is ended during the wait (Ctrl-C, Ctrl-Break, the window
// closed).
HANDLE waiting_input = nullptr;
DWORD mode_before_wait = 0;

BOOL WINAPI restore_console_and_end(DWORD /*event*/) {
  SetConsoleMode(waiting_input, mode_before_wait);
  // Not handled here: the next handler, the default one, ends the process.
  return FALSE;
}

bool is_modifier(WORD key) {
  constexpr WORD modifiers[] = {VK_SHIFT,   VK_CONTROL, VK_MENU, VK_CAPITAL,
                                VK_NUMLOCK, VK_SCROLL,  VK_LWIN, VK_RWIN};
  return std::find(std::begin(modifiers), std::end(modifiers), key) != std::end(modifiers);
}

// Waits for one key press; a modifier pressed alone is none. The key's
// character when it is ASCII, else 0.
int read_console_key(HANDLE input) {
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (ReadConsoleInputW(input, &record, 1, &got) == 0) return -1;
    if (got == 0 || record.EventType != KEY_EVENT) continue;
    // The console's records are unions by its API; the event type says which.
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;  // NOLINT(*-union-access)
    if (key.bKeyDown == 0 || is_modifier(key.wVirtualKeyCode)) continue;
    const wchar_t character = key.uChar.UnicodeChar;  // NOLINT(*-union-access)
    return character < 0x80 ? character : 0;
  }
}

// One key straight from the console: no line input, no echo. Input stays
// processed, so Ctrl-C, like Ctrl-Break, ends the run through the handler.
int read_key_from_console(HANDLE input, bool (*ready)()) {
  waiting_input = input;
  GetConsoleMode(input, &mode_before_wait);
  SetConsoleCtrlHandler(restore_console_and_end, TRUE);
  constexpr DWORD cooked = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
  SetConsoleMode(input, (mode_before_wait & ~cooked) | ENABLE_PROCESSED_INPUT);
  // The prompt shows only once keys are read raw, so that no key pressed on
  // seeing it is echoed or held for a line end.
  const int key = ready() ? read_console_key(input) : -1;
  SetConsoleMode(input, mode_before_wait);
  SetConsoleCtrlHandler(restore_console_and_end, FALSE);
  return key;
}

int read_one_byte(HANDLE input) {
  unsigned char byte = 0;
  DWORD got = 0;
  if (ReadFile(input, &byte, 1, &got, nullptr) == 0 || got != 1) return -1;
  return byte;
}

// The console window's size; false when the handle is no console.
bool size_of(HANDLE console, TerminalSize& out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console, &info) == 0) return false;
  out = {info.srWindow.Bottom - info.srWindow.Top + 1,
         info.srWindow.Right - info.srWindow.Left + 1};
  return true;
}

}  // namespace

std::span<const char* const> program_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, static_cast<std::size_t>(argc)};
  std::size_t used = 0;
  std::size_t kept = 0;
  for (int i = 0; i < count && kept + 1 < std::size(argument_list); ++i) {
    const std::span<char> room =
        std::span(argument_text).subspan(used, sizeof argument_text - used - 1);
    const std::size_t length = to_utf8(wide[i], room);
    if (length == 0 && wide[i][0] != L'\0') break;
    room[length] = '\0';
    argument_list[kept++] = room.data();
    used += length + 1;
  }
  LocalFree(wide);
  argument_list[kept] = nullptr;
  return {argument_list, kept};
}

void prepare_output() {}

bool output_is_terminal() {
  return is_console(standard(STD_OUTPUT_HANDLE));
}

bool text_is_utf8() {
  // The console takes wide characters, whatever its code page: every glyph
  // can be shown. Files and pipes get the bytes of the console's code page.
  return is_console(standard(STD_OUTPUT_HANDLE));
}

std::size_t name_for_output(std::string_view name, std::span<char> out) {
  wchar_t wide[wide_chunk];
  const std::size_t units = to_wide(name, wide);
  if (units == 0 || out.empty()) return 0;
  // The page the console shows bytes in; a process without a console has
  // the OEM page, which consoles start with.
  UINT page = GetConsoleOutputCP();
  if (page == 0) page = GetOEMCP();
  // A character the page lacks is '?', never a look-alike ("e" for "é").
  const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const int bytes = WideCharToMultiByte(
      page, flags, wide, static_cast<int>(units), out.data(),
      static_cast<int>(std::min<std::size_t>(out.size(), INT_MAX)), nullptr, nullptr);
  return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

int write_output(const char* data, std::size_t size) {
  HANDLE out = standard(STD_OUTPUT_HANDLE);
  if (is_console(out)) return write_console_output(out, data, size);
  return write_bytes(out, data, size);
}

void write_error(std::string_view text) {
  HANDLE err = standard(STD_ERROR_HANDLE);
  if (is_console(err)) {
    write_console(err, text);
  } else {
    DWORD written = 0;
    WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

void describe_error(int error, std::span<char> out) {
  if (out.empty()) return;
  wchar_t text[512];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error), 0, text, std::size(text), nullptr);
  // The message ends its line, which the caller ends itself.
  while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' ||
                        text[length - 1] == L' ' || text[length - 1] == L'.')) {
    --length;
  }
  const std::size_t bytes = to_utf8({text, length}, out.first(out.size() - 1));
  if (bytes == 0) {
    const std::string_view unknown = "error";
    out[unknown.copy(out.data(), out.size() - 1)] = '\0';
    return;
  }
  out[bytes] = '\0';
}

// The DOS error codes are Windows' own error numbers for the same failures.
void describe_dos_error(DosError error, std::span<char> out) {
  describe_error(dos_code(error), out);
}

std::optional<TerminalSize> terminal_size() {
  // The process's console, also when standard output goes elsewhere.
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  TerminalSize size{};
  bool found = false;
  if (console != INVALID_HANDLE_VALUE) {
    found = size_of(console, size);
    CloseHandle(console);
  }
  for (const DWORD which : {STD_OUTPUT_HANDLE, STD_INPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (!found) found = size_of(standard(which), size);
  }
  if (!found) return std::nullopt;
  return size;
}

// The console's window keeps its size through a listing; a resize shows at
// the next run.
bool terminal_resized() {
  return false;
}

std::optional<unsigned char> read_key(bool (*ready)()) {
  HANDLE input = standard(STD_INPUT_HANDLE);
  int key = -1;
  if (is_console(input)) {
    key = read_key_from_console(input, ready);
  } else if (ready()) {
    key = read_one_byte(input);
  }
  if (key < 0) return std::nullopt;
  return static_cast<unsigned char>(key);
}

}  // namespace platform::host
