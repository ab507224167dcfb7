#include "example_files.h"

#include <chrono>

#include "support/guide_fixture.h"

namespace examples {
namespace {

std::time_t utc(int year, int month, int day, int hour, int minute) {
  // The standard calendar counts days without a time zone of the host's.
  const std::chrono::sys_days date = std::chrono::year{year} / month / day;
  const auto when = date + std::chrono::hours{hour} + std::chrono::minutes{minute};
  return std::chrono::system_clock::to_time_t(when);
}

std::string language_reference() {
  return test_support::guide_bytes({
      .signature = "NG",
      .title = "Sample Language Reference",
      .credits = {"  Sample Language Reference, version 2.1",
                  "  Compiled for the TOMESCAN examples", "", "  Commands, functions and operators",
                  ""},
      .body_size = 2200,
  });
}

std::string assembler_tips() {
  return test_support::guide_bytes({
      .signature = "EH",
      .title = "Assembler Tips and Tricks",
      .credits = {"      Assembler Tips and Tricks", "      Collected by the TOMESCAN authors", "",
                  "", ""},
      .body_size = 900,
  });
}

// A title of all 40 characters, followed at once by a credit line that starts
// with a letter, and a credit line that fills its 66 bytes.
std::string full_fields() {
  return test_support::guide_bytes({
      .signature = "NG",
      .title = "Expert Guide to Fields That Fill Exactly",
      .credits = {"Expert Guide, a credit line that starts at once with a letter",
                  "This line fills all the sixty-six bytes of its field, no zero byte",
                  "  and the next one stands on its own line", "", ""},
      .body_size = 400,
  });
}

// Box-drawing characters of code page 437 in the title and the credit lines.
std::string box_drawing() {
  return test_support::guide_bytes({
      .signature = "NG",
      .title = "\xDA\xC4\xC4 Box Drawing Characters \xC4\xC4\xBF",
      .credits =
          {"\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
           "\xB3 Corners and lines \xB3",
           "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9", "",
           ""},
      .body_size = 150,
  });
}

// An executable's start: the extension says guide, the signature does not.
std::string not_a_guide() {
  std::string bytes = "MZ";
  bytes.append(510, '\0');
  return bytes;
}

// A guide's signature, but too short to hold a whole header.
std::string too_short() {
  std::string bytes = test_support::guide_bytes({.signature = "NG", .title = "Cut Short"});
  bytes.resize(120);
  return bytes;
}

}  // namespace

std::vector<ExampleFile> example_files() {
  return {
      {"langref.ng", language_reference(), utc(1993, 4, 8, 9, 5)},
      {"asmtips.eh", assembler_tips(), utc(1992, 12, 25, 14, 30)},
      {"fields.ng", full_fields(), utc(1993, 1, 15, 0, 15)},
      {"boxes.ng", box_drawing(), utc(1992, 6, 1, 12, 0)},
      {"notguide.ng", not_a_guide(), utc(1991, 11, 30, 23, 59)},
      {"short.ng", too_short(), utc(1993, 3, 2, 7, 45)},
  };
}

}  // namespace examples
