#pragma once

// Helpers shared by the fuzz targets: failing a property, cutting the input
// into texts, exact-size buffers, and capturing standard output.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// A fresh scratch directory made the working directory for the whole run.
inline std::string enter_scratch_directory(const char* name) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + name + "-XXXXXX";
  require(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
  require(chdir(pattern.c_str()) == 0, "the scratch directory can be entered");
  return pattern;
}

}  // namespace fuzz
