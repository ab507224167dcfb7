#pragma once

// A child running on a pseudo console that the test holds: what the console
// shows comes back as the terminal text the console writes, and keys are
// typed into it. The Windows counterpart of PtySession.

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"

namespace test_support {

// The command line of the arguments, each quoted as Windows reads it back.
std::wstring command_line(const std::vector<std::string>& argv);

// `argv` runs through the on_console program (ON_CONSOLE), which gives it
// the console's handles as its standard ones.
class ConsoleSession {
 public:
  ConsoleSession(const std::vector<std::string>& argv, const std::string& cwd, short columns = 80,
                 short rows = 25);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  bool started() const { return process_ != nullptr; }
  // Waits until `text` has appeared in the output (true), or the time runs out.
  bool wait_for(const std::string& text, int timeout_ms = 10000);
  void type(const std::string& keys);
  // Waits for the child's end, closes the console and reads the rest.
  RunResult finish(int timeout_ms = 10000);
  std::string output();

 private:
  HANDLE input_ = nullptr;   // the keys, to the console
  HANDLE output_ = nullptr;  // what the console writes
  HANDLE process_ = nullptr;
  void* console_ = nullptr;
  std::mutex mutex_;
  std::string text_;
  std::thread reader_;
  std::atomic<bool> stop_reading_{false};
  std::atomic<bool> reader_done_{false};

  // Closes the console, lets the reader take what it still writes, and ends
  // the reader within a bound.
  void close_console();
};

}  // namespace test_support
