#pragma once

// The texts the program writes, and fixture files with a fixed time stamp,
// for comparing whole outputs.

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace e2e {

inline const std::string banner =
    "TOMESCAN V1.0      The TOMESCAN Listing      April 8, 1993\n"
    "Written by the TOMESCAN authors.\n";

inline const std::string usage =
    "Usage:\n"
    "   TOMESCAN [options] [directories]\n"
    "   /C   Display credit information\n"
    "   /P   Pause after a screen full of information\n"
    "   /?   This help screen\n"
    "   /L   Show each file by the host's own long name\n"
    "   /S   List the directories below too\n"
    "   --help      This help screen\n"
    "   --version   The program's name and version\n"
    "   --json      A catalogue instead: one JSON object per file found\n"
    "   --          Every argument after it is a directory or a file spec\n";

// The text with its carriage returns left out: a terminal's line ends, and
// the host's line ends on standard error, compared as LF.
inline std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// Every fixture file is stamped 8 April 1993, 9:05 in the morning (local time).
inline constexpr char stamp[] = " 4-08-93  9:05a";

inline void put_file(const test_support::TempDir& dir, std::string_view name,
                     std::string_view bytes) {
  dir.write_file(name, bytes);
  test_support::set_mtime(dir / name, 1993, 4, 8, 9, 5, 0);
}

// A file's line, with the fixed stamp, ended by a line end.
inline std::string file_line(std::string_view name, std::uint64_t size, std::string_view title) {
  char head[64];
  std::snprintf(head, sizeof head, "%-12.*s %7" PRIu64 " %s ", static_cast<int>(name.size()),
                name.data(), size, stamp);
  return head + std::string(title) + "\n";
}

inline std::string totals_line(std::string_view bytes, int files) {
  return "  " + std::string(bytes) + " bytes in " + std::to_string(files) + " NG file(s)\n";
}

// One spec's block: separator, heading, the lines given, the totals line.
inline std::string spec_block(std::string_view spec, std::string_view lines, std::string_view bytes,
                              int files) {
  return "\nDirectory of " + std::string(spec) + "\n" + std::string(lines) +
         totals_line(bytes, files);
}

inline std::string nothing_found(std::string_view spec) {
  return spec_block(spec, "No Norton Guides found in " + std::string(spec) + ".\n", "0", 0);
}

// The lines of an output, each without its line end.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace e2e
