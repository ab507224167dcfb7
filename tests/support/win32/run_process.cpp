/*
 * Runs a program through CreateProcessW on three pipes, with one thread reading each output
 * stream. The arguments become one quoted command line, and extra environment entries replace the
 * caller's own before the start. The calling thread feeds the input and waits within the time
 * limit, then joins the readers, which write straight into the result. The tomescan run adds a
 * conversion of line ends on top.
 */
#include "support/run_process.h"

#include <windows.h>

#include <thread>

#include "gtest/gtest.h"
#include "support/win32/console_session.h"
#include "support/win32/wide_path.h"

namespace test_support {
namespace {

// One argument quoted as the C runtime and CommandLineToArgvW read it back.
std::wstring quoted(const std::wstring& argument) {
  // An argument without blanks or quotes passes unchanged, backslashes included. An empty one
  // needs its quotes, or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring text = L"\"";
  // Backslashes are counted and held back until the next character shows whether they need
  // doubling: two before a quote become 2 * 2 + 1 = 5, two before a letter stay two.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    text += c;
  }
  // Backslashes at the end stand before the closing quote, so they are doubled, or the last would
  // escape it.
  text.append(2 * backslashes, L'\\');
  return text + L"\"";
}

// The caller's environment with the extra "NAME=value" entries put over it.
std::wstring environment_with(const std::vector<std::string>& extra) {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  // The block is a row of NUL-terminated strings closed by an empty one.
  for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) entries.emplace_back(at);
  FreeEnvironmentStringsW(block);
  for (const std::string& entry : extra) {
    const std::wstring wide = widen(entry);
    // The name keeps its '=', so that "PATH=" does not also match "PATHEXT=".
    const std::wstring name = wide.substr(0, wide.find(L'=') + 1);
    std::erase_if(entries, [&](const std::wstring& e) {
      // Compares only the first name.size() characters of an entry, ignoring case as Windows does
      // for variable names: "Path=C:\x" gives way to a new "PATH=" entry.
      return CompareStringOrdinal(e.c_str(), static_cast<int>(std::min(e.size(), name.size())),
                                  name.c_str(), static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
    });
    entries.push_back(wide);
  }
  std::wstring joined;
  for (const std::wstring& e : entries) joined += e + L'\0';
  // Each entry already ends with a NUL; this further one marks the end of the block.
  return joined + L'\0';
}

// Ends when ReadFile fails, as it does once the last write end of the pipe is closed.
void read_all(HANDLE pipe, std::string& out) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0)
    out.append(buffer, got);
}

// CreatePipe without security attributes makes handles that are not inherited, so only those
// passed through here reach the child. The parent's ends stay private; a child holding in_write
// would keep its own input from ending.
HANDLE inheritable(HANDLE handle) {
  SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

}  // namespace

std::wstring command_line(const std::vector<std::string>& argv) {
  std::wstring line;
  for (const std::string& argument : argv) {
    if (!line.empty()) line += L' ';
    line += quoted(widen(argument));
  }
  return line;
}

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  RunResult result;
  HANDLE in_read = nullptr;
  HANDLE in_write = nullptr;
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  HANDLE err_read = nullptr;
  HANDLE err_write = nullptr;
  if (CreatePipe(&in_read, &in_write, nullptr, 0) == 0 ||
      CreatePipe(&out_read, &out_write, nullptr, 0) == 0 ||
      CreatePipe(&err_read, &err_write, nullptr, 0) == 0) {
    ADD_FAILURE() << "CreatePipe: error " << GetLastError();
    return result;
  }
  HANDLE out_file = INVALID_HANDLE_VALUE;
  if (!options.stdout_path.empty()) {
    // The file's handle is made inheritable at its creation, so it does not go through
    // inheritable().
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    out_file = CreateFileW(long_path(options.stdout_path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                           &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = options.close_stdin ? nullptr : inheritable(in_read);
  startup.hStdOutput = out_file != INVALID_HANDLE_VALUE ? out_file : inheritable(out_write);
  startup.hStdError = inheritable(err_write);
  std::wstring line = command_line(argv);
  std::wstring environment = environment_with(options.env);
  const std::wstring cwd = widen(options.cwd);
  PROCESS_INFORMATION process{};
  // Inheritance must be on for the standard handles to reach the child. The environment block is
  // wide text and needs its flag, and DETACHED_PROCESS starts the child without the parent's
  // console.
  const bool started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(),
                     cwd.empty() ? nullptr : cwd.c_str(), &startup, &process) != 0;
  // Saved at once, because the CloseHandle calls below may change the last error.
  const DWORD start_error = GetLastError();
  // The readers see the end only after the parent's write ends are closed too. With output sent to
  // a file the child never got out_write, so this ends out_reader at once and `out` stays empty.
  CloseHandle(in_read);
  CloseHandle(out_write);
  CloseHandle(err_write);
  if (out_file != INVALID_HANDLE_VALUE) CloseHandle(out_file);
  if (!started) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    CloseHandle(err_read);
    ADD_FAILURE() << "CreateProcessW: error " << start_error;
    return result;
  }
  // Both streams are drained while the input is fed, so a child that fills one pipe does not stall
  // before it has read its input.
  std::thread out_reader(read_all, out_read, std::ref(result.out));
  std::thread err_reader(read_all, err_read, std::ref(result.err));
  DWORD fed = 0;
  if (!options.stdin_data.empty()) {
    WriteFile(in_write, options.stdin_data.data(), static_cast<DWORD>(options.stdin_data.size()),
              &fed, nullptr);
  }
  // Tells the child that its input is complete; one that reads to the end would otherwise wait
  // until the time limit.
  CloseHandle(in_write);
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(options.timeout_ms)) !=
      WAIT_OBJECT_0) {
    result.timed_out = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  // The threads hold references into `result` and use the read handles, so both must finish before
  // the handles close and the function returns.
  out_reader.join();
  err_reader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  // A code above the int range turns negative: 0xC0000005, an access violation, becomes
  // -1073741819. `signal` stays 0 on this host.
  result.exit_status = static_cast<int>(code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(out_read);
  CloseHandle(err_read);
  return result;
}

// The program's lines end with CR LF on Windows: its output is given with LF
// alone, as the tests of every host compare it, and a line that ends
// otherwise fails the test.
std::string with_lf_line_ends(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only before an LF: "a\r\nb" becomes "a\nb", while a lone CR stays. The next check
    // looks back in `text`, not `out`, so it still sees the dropped CR.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      ADD_FAILURE() << "a line ends without CR at byte " << i;
    }
    out += text[i];
  }
  return out;
}

RunResult run_tomescan(const std::vector<std::string>& args, const RunOptions& options) {
  std::vector<std::string> argv{TOMESCAN_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult result = run_program(argv, options);
  // Only standard output is converted; `err` keeps its CR LF.
  result.out = with_lf_line_ends(result.out);
  return result;
}

// The empty command tells callers that there is no unprivileged run on this host.
std::vector<std::string> unprivileged_tomescan() {
  return {};
}

}  // namespace test_support
