/*
 * Runs a child on a pseudo console and gathers what the console writes. A reader thread moves
 * bytes from the output pipe into text_ under mutex_, while the test's thread looks at copies of
 * text_ and writes keys to the input pipe. Shutting down keeps an order: the process ends first,
 * then the console, then the reader, and the pipe handles close last because the reader uses
 * output_ until it is joined.
 */
#include "support/win32/console_session.h"

#include <chrono>
#include <vector>

#include "gtest/gtest.h"
#include "support/win32/wide_path.h"

namespace test_support {

// Sets up the pipes and console, then the reader, then the process. A failure at any stage leaves
// process_ null, which started() reports and finish answers with an empty result.
ConsoleSession::ConsoleSession(const std::vector<std::string>& argv, const std::string& cwd,
                               short columns, short rows) {
  HANDLE console_input = nullptr;
  HANDLE console_output = nullptr;
  HPCON console = nullptr;
  if (CreatePipe(&console_input, &input_, nullptr, 0) == 0 ||
      CreatePipe(&output_, &console_output, nullptr, 0) == 0 ||
      FAILED(
          CreatePseudoConsole(COORD{columns, rows}, console_input, console_output, 0, &console))) {
    ADD_FAILURE() << "no pseudo console: error " << GetLastError();
    return;
  }
  console_ = console;
  // The console holds its own ends now.
  CloseHandle(console_input);
  // If this process kept the write end, the pipe would not break when the console closes, and the
  // reader could not see the end.
  CloseHandle(console_output);
  // The reader reads only what the pipe holds, so that it can be told to
  // stop: under Wine a process the console started (its desktop) may keep
  // the pipe open after the console is closed, and a blocking read would
  // then never end.
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      DWORD available = 0;
      // Fails once the pipe is broken, the usual end of the reader.
      if (PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr) == 0) break;
      if (available == 0) {
        // The stop request is looked at only when the pipe is empty, so bytes that have already
        // arrived are taken first.
        if (stop_reading_.load()) break;
        Sleep(5);
        continue;
      }
      DWORD got = 0;
      // Asks for no more than is there, so ReadFile does not wait: of 10000 available bytes it
      // takes 4096 now and the rest in later rounds.
      const DWORD wanted = available < sizeof buffer ? available : DWORD{sizeof buffer};
      if (ReadFile(output_, buffer, wanted, &got, nullptr) == 0 || got == 0) break;
      // Locked for the append alone, so output() does not wait while the reader sleeps or reads.
      const std::lock_guard<std::mutex> lock(mutex_);
      text_.append(buffer, got);
    }
    reader_done_.store(true);
  });
  SIZE_T size = 0;
  // This first call fails as expected and only reports the size the list needs; the second,
  // further down, sets the list up in that buffer.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> list_bytes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_bytes.data());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  std::wstring line = command_line(argv);
  const std::wstring directory = widen(cwd);
  // The attribute's value is the console handle itself, not its address.
  // EXTENDED_STARTUPINFO_PRESENT makes CreateProcessW read the attribute list behind the plain
  // startup data.
  if (InitializeProcThreadAttributeList(list, 1, 0, &size) == 0 ||
      UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console,
                                sizeof console, nullptr, nullptr) == 0 ||
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                     nullptr, directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo,
                     &process) == 0) {
    ADD_FAILURE() << "cannot start the child on the console: error " << GetLastError();
    DeleteProcThreadAttributeList(list);
    return;
  }
  DeleteProcThreadAttributeList(list);
  CloseHandle(process.hThread);
  process_ = process.hProcess;
}

ConsoleSession::~ConsoleSession() {
  if (process_ != nullptr) {
    TerminateProcess(process_, 1);
    CloseHandle(process_);
  }
  // Must come before the handles close, and joins the reader, since destroying a joinable
  // std::thread ends the program. After finish it finds nothing left to do.
  close_console();
  if (input_ != nullptr) CloseHandle(input_);
  if (output_ != nullptr) CloseHandle(output_);
}

// Returns a copy made under the lock, as the reader may append at any moment.
std::string ConsoleSession::output() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

// Searches all output since the start, so text shown before the call counts. The child's end is
// not noticed here: a text that never comes costs the full timeout.
bool ConsoleSession::wait_for(const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(10);
  }
  return true;
}

void ConsoleSession::type(const std::string& keys) {
  DWORD written = 0;
  WriteFile(input_, keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr);
}

RunResult ConsoleSession::finish(int timeout_ms) {
  RunResult result;
  if (process_ == nullptr) return result;
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
    result.timed_out = true;
    TerminateProcess(process_, 1);
    // TerminateProcess only starts the ending, so the exit code is read after the process is
    // really gone; for a killed child it is normally the 1 given above.
    WaitForSingleObject(process_, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  result.exit_status = static_cast<int>(code);
  CloseHandle(process_);
  process_ = nullptr;
  // Comes before the output is copied, so that the console's last text is in the result.
  close_console();
  result.out = output();
  return result;
}

// Can run twice: the first call clears console_ and joins the reader, and the second returns
// early.
void ConsoleSession::close_console() {
  if (console_ != nullptr) ClosePseudoConsole(static_cast<HPCON>(console_));
  console_ = nullptr;
  if (!reader_.joinable()) return;
  // Closing the console ends its output, and so the reader; where something
  // else holds the pipe, what the console wrote has arrived within the bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!reader_done_.load() && std::chrono::steady_clock::now() < deadline) Sleep(10);
  // Harmless if the reader has already left; otherwise it leaves the next time it finds the pipe
  // empty, which lets the join return.
  stop_reading_.store(true);
  reader_.join();
}

}  // namespace test_support
