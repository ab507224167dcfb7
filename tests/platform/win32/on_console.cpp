// Runs a program with its standard handles on this process's console:
//   on_console PROGRAM [ARGUMENT...]
// A child started on a pseudo console by a process whose own handles are
// pipes gets no console handles under Wine; this one opens them, as a
// console window gives them to what runs in it. Afterwards it writes whether
// the program left the console's input mode as it found it, and exits with
// the program's status.

#include <windows.h>

#include <cwchar>

namespace {

// The command line after its first argument.
wchar_t* rest_of_command_line() {
  wchar_t* at = GetCommandLineW();
  if (*at == L'"') {
    at = std::wcschr(at + 1, L'"');
    at = at == nullptr ? at : at + 1;
  } else {
    while (*at != L'\0' && *at != L' ' && *at != L'\t') ++at;
  }
  while (at != nullptr && (*at == L' ' || *at == L'\t')) ++at;
  return at;
}

}  // namespace

int main() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE output =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  wchar_t* command = rest_of_command_line();
  if (input == INVALID_HANDLE_VALUE || output == INVALID_HANDLE_VALUE || command == nullptr) {
    return 125;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  DWORD mode_before = 0;
  GetConsoleMode(input, &mode_before);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process) == 0) {
    return 126;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  DWORD mode_after = 0;
  GetConsoleMode(input, &mode_after);
  const wchar_t* verdict =
      mode_after == mode_before ? L"\r\n[input mode kept]\r\n" : L"\r\n[input mode changed]\r\n";
  DWORD written = 0;
  WriteConsoleW(output, verdict, static_cast<DWORD>(std::wcslen(verdict)), &written, nullptr);
  return static_cast<int>(status);
}
