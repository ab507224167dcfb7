// Arbitrary spec texts and attribute requests through the spec-list search,
// over a scratch directory of awkward entries (and whatever else of the host
// a spec reaches: the search only reads directories and examines entries).
// The input's first two bytes are the attribute request, the rest up to a
// zero byte the spec text.
//
// Each name found is an upper-case 8.3 name that the filter accepts, and is
// the entry's name; current_spec is the upper-cased token that found it;
// within one token the names come once each, "." and ".." first and then in
// ascending order; the path, date and time texts of each are whole; the
// caller's transfer address is the same after every call; the search ends
// with the empty name and no entry, and stays ended (also a search of a text
// without tokens, from the zero state the program starts in).

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/core/dos_names.h"
#include "platform/dos_services.h"
#include "search/date_time_text.h"
#include "search/found_path.h"
#include "search/spec_search.h"

namespace {

using search::find_state;

// Enough to see every entry of the scratch directory through a few tokens;
// a spec that reaches a large host directory is followed only this far.
constexpr int most_names = 400;

platform::FindRecord callers_area;

void make_file(const char* name, mode_t mode) {
  const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, mode);
  fuzz::require(fd >= 0 && write(fd, "NG", 2) == 2, "a fixture file can be made");
  close(fd);
}

bool is_dot_name(std::string_view name) {
  return name == "." || name == "..";
}

bool has_lower_case(std::string_view text) {
  return text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
}

// The trimmed token with a to z upper-cased, as current_spec must hold it.
std::string held_token(int number) {
  const search::TokenPosition token =
      search::locate_token(find_state.spec_text, search::spec_delimiters, number);
  fuzz::require(token.start != nullptr, "a name comes from a token of the spec text");
  std::string held(token.start, token.length);
  held.erase(0, std::min(held.find_first_not_of(" \t"), held.size()));
  for (char& c : held) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return held;
}

void check_found(const char* name, int& last_number, std::string& last_name) {
  const std::string_view found = name;
  fuzz::require(found == find_state.entry.name, "the name returned is the entry's name");
  fuzz::require(found.size() < platform::dos_name_size && platform::is_dos_valid_name(found) &&
                    !has_lower_case(found),
                "a name found is an upper-case 8.3 name");
  fuzz::require(search::entry_accepted(), "only entries the filter accepts are returned");
  if (find_state.filter_attribute == 0) {
    fuzz::require((find_state.entry.attribute & 0x1E) == 0,
                  "request 0 yields plain files only, read-only ones among them");
  }
  fuzz::require(find_state.current_spec == held_token(find_state.spec_number),
                "current_spec is the trimmed, upper-cased token that found the entry");

  // Within one token: the dot entries first, then each name once, ascending.
  if (find_state.spec_number != last_number) {
    last_number = find_state.spec_number;
    last_name.clear();
  } else if (!is_dot_name(found)) {
    fuzz::require(is_dot_name(last_name) || last_name < found,
                  "a token's names come once each, in ascending order");
  } else {
    fuzz::require(last_name == "." && found == "..", "\".\" comes before \"..\"");
  }
  last_name = found;

  char path[search::found_path_size];
  search::found_file_path(path);
  const std::string_view whole = path;
  fuzz::require(whole.size() >= found.size() && whole.substr(whole.size() - found.size()) == found,
                "the found path ends with the name found");
  char date[search::date_text_size];
  char time[search::time_text_size];
  fuzz::require(std::strlen(search::found_file_date(date)) == 8 &&
                    std::strlen(search::found_file_time(time)) == 6,
                "the date and time texts are whole");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::enter_scratch_directory("spec-search-fuzz", argc, argv);
  make_file("HELP.NG", 0644);
  make_file("help.ng", 0644);
  make_file("Clipper Guide 5.3.ng", 0644);
  make_file("README", 0644);
  make_file("locked.ng", 0444);
  make_file(".hidden.ng", 0644);
  make_file("caf\xC3\xA9.eh", 0644);
  mkdir("GUIDES", 0755);
  make_file("GUIDES/INNER.NG", 0644);
  mkdir("dir.ng", 0755);
  mkfifo("PIPE.NG", 0644);
  symlink("LOOP.NG", "LOOP.NG");
  symlink("HELP.NG", "LINK.NG");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int16_t attribute = 0;
  std::memcpy(&attribute, data, std::min(size, sizeof attribute));
  const std::string_view rest =
      size > sizeof attribute ? fuzz::as_text(data + sizeof attribute, size - sizeof attribute)
                              : "";
  fuzz::ExactBuffer spec = fuzz::exact_text(rest.substr(0, rest.find('\0')));

  // Each input starts as the program does, so that it alone decides the run.
  std::memset(&find_state, 0, sizeof find_state);
  platform::set_transfer_area(&callers_area);
  char name[platform::dos_name_size];
  search::spec_find_first(spec.data(), attribute, name);
  fuzz::require(platform::get_transfer_area() == &callers_area,
                "the caller's transfer address is kept");
  int last_number = 0;
  std::string last_name;
  int names = 0;
  for (; name[0] != '\0' && names < most_names; ++names) {
    check_found(name, last_number, last_name);
    search::spec_find_next(name);
    fuzz::require(platform::get_transfer_area() == &callers_area,
                  "the caller's transfer address is kept");
  }
  if (name[0] == '\0') {
    fuzz::require(find_state.entry.name[0] == '\0' && find_state.current_spec[0] == '\0',
                  "an ended search holds no entry and no token");
    search::spec_find_next(name);
    fuzz::require(name[0] == '\0', "an ended search stays ended");
  }
  return 0;
}
