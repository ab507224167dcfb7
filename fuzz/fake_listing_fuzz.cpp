// Whole listings over trees of the fake host made from the input (names of
// any bytes, attributes, stamps, sizes, short names, unreadable directories,
// slow entries, large directories), searched with specs and options from the
// input, under the host's shapes, a limit on handles and a console whose
// writes fail from one on.
//
// The listing with the read-ahead is the sequential program's: the same
// standard output, the same standard error and the same status, each run on
// the same tree made afresh (new entries, which nothing the core kept from
// the other run takes for its own).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fake_tree.h"
#include "fuzz/fuzz_support.h"
#include "lister/command_line.h"
#include "lister/paged_output.h"
#include "lister/program.h"
#include "platform/core/core_reset.h"
#include "platform/dos_services.h"

namespace {

namespace fake = platform::fake;

struct Run {
  int status;
  std::string output;
  std::string error;
};

// A pattern of the letters and marks that guides' specs are made of.
std::string pattern(FuzzedDataProvider& in) {
  static constexpr char alphabet[] = "*?.NGEHngeh;, \\x0";
  std::string text;
  const int length = in.ConsumeIntegralInRange(0, 10);
  for (int i = 0; i < length; ++i) {
    text += alphabet[in.ConsumeIntegralInRange<std::size_t>(0, sizeof alphabet - 2)];
  }
  return text;
}

// The DOS path of a directory made in the tree, from the root or from the
// current directory, by its host names.
std::string dos_directory(const fuzz::FakeTreeMade& tree, FuzzedDataProvider& in) {
  const std::string& host =
      tree.directories[in.ConsumeIntegralInRange<std::size_t>(0, tree.directories.size() - 1)];
  std::string path = host;
  if (in.ConsumeBool() && host.starts_with(tree.directories[0] + "/")) {
    path = host.substr(tree.directories[0].size() + 1);
  }
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::vector<std::string> arguments(const fuzz::FakeTreeMade& tree, FuzzedDataProvider& in) {
  std::vector<std::string> out{"tomescan"};
  const int count = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < count; ++i) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0:
        out.push_back(in.ConsumeRandomLengthString(30));
        break;
      case 1:
        out.emplace_back(in.ConsumeBool() ? "/C" : "/P");
        break;
      case 2:
        out.push_back(dos_directory(tree, in));
        break;
      case 3:
        out.push_back(dos_directory(tree, in) + "\\" + pattern(in));
        break;
      default:
        out.push_back(pattern(in));
        break;
    }
  }
  return out;
}

// One run of the program over the tree the input makes, from the state a
// program starts in.
Run run(const std::uint8_t* data, std::size_t size, bool read_ahead) {
  fake::reset();
  // What the core kept from the run before (the last path resolved, the
  // indexes, the console's failure, the run's failure) is given up.
  platform::reset_core();
  FuzzedDataProvider in(data, size);
  fake::set_shape({in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool()});
  // A terminal of 8 rows. Its writes may fail from one on (a full disk):
  // the listing ends there.
  const std::uint32_t failing_write =
      in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange(1U, 40U) : 0U;
  fake::set_console(
      {.terminal = true, .utf8 = true, .rows = 8, .failing_write = failing_write, .columns = 80});
  const std::uint32_t limit =
      in.ConsumeIntegralInRange(0, 4) == 0 ? 0 : in.ConsumeIntegralInRange(3U, 8U);
  const fuzz::FakeTreeMade tree = fuzz::make_fake_tree(in, 40, true);
  const std::vector<std::string> texts = arguments(tree, in);
  fake::type_keys(in.ConsumeRandomLengthString(8));
  fake::limit_handles(limit);

  std::vector<const char*> pointers;
  for (const std::string& text : texts) pointers.push_back(text.c_str());
  lister::options = {};
  lister::invalid_option_given = false;
  lister::line_count = 0;
  platform::set_read_ahead(read_ahead);
  const int status = lister::run_program(pointers);
  return {status, fake::output(), fake::error_output()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Nothing of the real host is reached: the tree, console and clock are
  // the fake's.
  fuzz::use_c_locale();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Run ahead = run(data, size, true);
  const Run sequential = run(data, size, false);
  if (ahead.output != sequential.output || ahead.error != sequential.error) {
    std::fprintf(stderr, "with the read-ahead:\n%s%s\nsequential:\n%s%s\n", ahead.output.c_str(),
                 ahead.error.c_str(), sequential.output.c_str(), sequential.error.c_str());
  }
  fuzz::require(ahead.output == sequential.output,
                "the listing with the read-ahead is the sequential program's");
  fuzz::require(ahead.error == sequential.error,
                "standard error says what the sequential one does");
  fuzz::require(ahead.status == sequential.status, "the status is the sequential program's");
  return 0;
}
