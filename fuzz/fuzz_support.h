#pragma once

// Helpers shared by the fuzz targets: what a target assumes of its start,
// failing a property, cutting the input into texts, exact-size buffers, and
// capturing standard output.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Ends the run with the property that failed; libFuzzer keeps the input.
inline void require(bool holds, const char* property) {
  if (!holds) {
    std::fprintf(stderr, "property violated: %s\n", property);
    std::abort();
  }
}

// A target that compares what the listing writes with the bytes it gave it
// holds only in the C locale: there output takes the bytes unchanged, as the
// PC wrote them, where in a UTF-8 locale each byte above 0x7F becomes its
// glyph. The target sets it itself, before the first line is written, so that
// it holds however it is started.
inline void use_c_locale() {
  require(setenv("LC_ALL", "C", 1) == 0, "the C locale can be set");
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The pieces of the text between `separator` bytes, empty pieces included.
inline std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// A buffer on the heap of exactly `size` bytes, so that AddressSanitizer
// catches a read or write one byte past it.
class ExactBuffer {
 public:
  explicit ExactBuffer(std::size_t size, char fill = '\x5A')
      : size_(size), bytes_(std::make_unique<char[]>(size == 0 ? 1 : size)) {
    for (std::size_t i = 0; i < size_; ++i) bytes_[i] = fill;
  }
  std::span<char> span() { return {bytes_.get(), size_}; }
  char* data() { return bytes_.get(); }
  std::string_view text() const { return bytes_.get(); }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> bytes_;
};

// A zero-terminated copy of the text in a buffer of exactly its size.
inline ExactBuffer exact_text(std::string_view text) {
  ExactBuffer buffer(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) buffer.data()[i] = text[i];
  buffer.data()[text.size()] = '\0';
  return buffer;
}

// Standard output goes into an in-memory file that the target reads back;
// standard input is at its end, so a pause never waits.
class OutputCapture {
 public:
  void start() {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    close(in);
    const int out = memfd_create("fuzz-stdout", 0);
    require(out >= 0, "memfd_create works");
    dup2(out, STDOUT_FILENO);
    close(out);
  }
  // Everything written since the last take; empties the file.
  std::string take() {
    std::string text;
    char block[65536];
    off_t at = 0;
    for (;;) {
      const ssize_t got = pread(STDOUT_FILENO, block, sizeof block, at);
      if (got <= 0) break;
      text.append(block, static_cast<std::size_t>(got));
      at += got;
    }
    require(ftruncate(STDOUT_FILENO, 0) == 0, "captured output can be emptied");
    lseek(STDOUT_FILENO, 0, SEEK_SET);
    return text;
  }
};

// Makes a fresh scratch directory the working directory for the whole run and
// removes it at the end. The paths on the command line (inputs, corpus
// directories, the artifact prefix, by default the starting directory) keep
// meaning what they meant where the run started.
// Each of `defaults` ("-flag=value") is added where the command line does not
// set that flag itself: what the target needs of libFuzzer however it is run.
inline void enter_scratch_directory(const char* name, int* argc, char*** argv,
                                    std::initializer_list<std::string_view> defaults = {}) {
  static std::vector<std::string> arguments;
  static std::vector<char*> pointers;
  static std::string scratch;
  std::error_code unknown;
  const std::string start = std::filesystem::current_path(unknown).string() + "/";
  const auto absolute = [&start](const std::string& path) {
    return path.empty() || path[0] == '/' ? path : start + path;
  };
  bool has_prefix = false;
  arguments.emplace_back((*argv)[0]);
  for (int i = 1; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    const std::size_t equals = argument.find('=');
    if (argument[0] != '-') {
      argument = absolute(argument);
    } else if (equals != std::string::npos &&
               (argument.starts_with("-artifact_prefix=") ||
                argument.starts_with("-exact_artifact_path=") || argument.starts_with("-dict="))) {
      has_prefix = has_prefix || argument.starts_with("-artifact_prefix=");
      argument = argument.substr(0, equals + 1) + absolute(argument.substr(equals + 1));
    }
    arguments.push_back(argument);
  }
  if (!has_prefix) arguments.push_back("-artifact_prefix=" + start);
  for (const std::string_view flag : defaults) {
    const std::string_view named = flag.substr(0, flag.find('=') + 1);
    const bool given = std::any_of(arguments.begin() + 1, arguments.end(),
                                   [named](const std::string& a) { return a.starts_with(named); });
    if (!given) arguments.emplace_back(flag);
  }
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = pointers.data();

  const char* base = std::getenv("TMPDIR");
  scratch = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + "-XXXXXX";
  require(mkdtemp(scratch.data()) != nullptr, "a scratch directory can be made");
  require(chdir(scratch.c_str()) == 0, "the scratch directory can be entered");
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
}

}  // namespace fuzz
