// Arbitrary file contents as a guide file. Each input is written to FUZZ.NG
// in a scratch directory, then:
//  - opened with open_file and read with read_guide_header into a record
//    still holding the previous input's bytes: the result tells whether 379
//    bytes came, the bytes read stand at the front and the rest are kept;
//    guide_title and credit_line give the field texts, at most 40 and 66
//    characters;
//  - listed by list_guides with /C on for inputs of odd length: the
//    whole output is the heading, the file line with the title or the
//    error text, the credit lines of a good guide and the totals line.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "lister/command_line.h"
#include "lister/guide_header.h"
#include "lister/guide_listing.h"
#include "lister/paged_output.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {

using lister::credit_line_count;
using lister::credit_line_size;
using lister::GuideHeader;
using lister::title_size;

constexpr std::size_t record_size = sizeof(GuideHeader);
constexpr std::size_t title_offset = 8;
constexpr std::size_t credits_offset = title_offset + title_size;

fuzz::OutputCapture output;
GuideHeader record;
const char* fuzz_spec[] = {"FUZZ.NG"};
const lister::SpecList specs{fuzz_spec, 1};

void write_guide(const std::uint8_t* data, std::size_t size) {
  const int fd = open("FUZZ.NG", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  fuzz::require(fd >= 0, "the guide file can be written");
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    fuzz::require(n > 0, "the guide file can be written");
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// A field's text: up to its first zero byte or the field's end.
std::string field_text(const char* bytes, std::size_t size) {
  const void* zero = std::memchr(bytes, '\0', size);
  return std::string(bytes, zero == nullptr
                                ? size
                                : static_cast<std::size_t>(static_cast<const char*>(zero) - bytes));
}

// A field as the listing writes it into a file outside a UTF-8 locale: the
// PC's bytes, each control byte that would act on a screen (the C0 controls
// but the tab, and DEL) as '?'.
std::string shown_text(const char* bytes, std::size_t size) {
  std::string text = field_text(bytes, size);
  for (char& c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) c = '?';
  }
  return text;
}

bool signature_is_guide(const char* bytes) {
  return (bytes[0] == 'N' && bytes[1] == 'G') || (bytes[0] == 'E' && bytes[1] == 'H');
}

void check_record(const std::uint8_t* data, std::size_t size) {
  char before[record_size];
  std::memcpy(before, &record, record_size);
  const platform::FileHandle file = platform::open_file("FUZZ.NG");
  fuzz::require(file != platform::no_file, "a plain file opens");
  const int result = lister::read_guide_header(file, record);
  platform::close_file(file);

  const std::size_t read = std::min(size, record_size);
  const auto* bytes = reinterpret_cast<const char*>(&record);
  fuzz::require((result == 0) == (size >= record_size), "the read succeeds when 379 bytes came");
  fuzz::require(std::memcmp(bytes, data, read) == 0, "the bytes read stand at the front");
  fuzz::require(std::memcmp(bytes + read, before + read, record_size - read) == 0,
                "the bytes not read keep what they held");
  fuzz::require(lister::is_guide_signature(record) == signature_is_guide(bytes),
                "a guide is signed NG or EH");

  char title[title_size + 1];
  lister::guide_title(record, title);
  fuzz::require(std::strlen(title) <= title_size, "a title has at most 40 characters");
  fuzz::require(title == field_text(record.title, title_size), "the title is the field's text");
  for (std::size_t index = 0; index < credit_line_count + 3; ++index) {
    char line[credit_line_size + 1];
    std::memset(line, 'x', sizeof line);
    lister::credit_line(record, index, line);
    const std::string want =
        index < credit_line_count ? field_text(record.credit_lines[index], credit_line_size) : "";
    fuzz::require(std::strlen(line) <= credit_line_size, "a credit line has at most 66 characters");
    fuzz::require(line == want, "a credit line is its field's text, none past the fifth");
  }
}

std::string with_commas(std::size_t value) {
  std::string digits = std::to_string(value);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string trimmed(std::string text) {
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// What the listing writes for the file, from a record that starts zeroed.
std::string expected_listing(const std::uint8_t* data, std::size_t size, bool credits,
                             std::string_view stamp) {
  char fresh[record_size] = {};
  std::memcpy(fresh, data, std::min(size, record_size));
  std::string title = shown_text(fresh + title_offset, title_size);
  bool good = true;
  if (size < record_size) {
    title = "Error reading header from Norton Guide.";
    good = false;
  }
  if (!signature_is_guide(fresh)) {
    title = "Not a norton guide.";
    good = false;
  }
  char head[64];
  std::snprintf(head, sizeof head, "%-12s %7zu ", "FUZZ.NG", size);
  std::string text =
      "\nDirectory of FUZZ.NG\n" + std::string(head) + std::string(stamp) + title + "\n";
  if (good && credits) {
    for (std::size_t line = 0; line < credit_line_count; ++line) {
      const std::string credit =
          shown_text(fresh + credits_offset + line * credit_line_size, credit_line_size);
      if (!credit.empty()) text += trimmed(credit) + "\n";
    }
    text += "\n";
  }
  text += "  " + with_commas(good ? size : 0) + " bytes in " + (good ? "1" : "0") + " NG file(s)\n";
  return text;
}

void check_listing(const std::uint8_t* data, std::size_t size) {
  lister::options.credits = size % 2 == 1;
  lister::list_guides(specs);
  platform::flush_output();
  const std::string written = output.take();

  // The date and time texts ("mm-dd-yy hh:mma ") follow the size column.
  const std::size_t line_start = written.find('\n', 1) + 1;
  const std::size_t stamp_start =
      written.find(' ', written.find_first_not_of(' ', line_start + 12)) + 1;
  const std::string stamp = written.substr(stamp_start, 16);
  fuzz::require(stamp.size() == 16 && stamp[2] == '-' && stamp[5] == '-' && stamp[11] == ':' &&
                    stamp[15] == ' ',
                "the file line carries an 8-character date and a 6-character time");
  // The expected title and credit lines are cut at 40 and 66 characters.
  fuzz::require(written == expected_listing(data, size, lister::options.credits, stamp),
                "the listing of one file: heading, file line, credits, totals");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::use_c_locale();
  output.start();
  fuzz::enter_scratch_directory("guide-header-fuzz", argc, argv);
  lister::page_length = INT16_MAX;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_guide(data, size);
  check_record(data, size);
  lister::line_count = 0;
  check_listing(data, size);
  return 0;
}
