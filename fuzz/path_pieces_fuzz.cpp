// Arbitrary texts through the path-piece operations. The input's pieces
// between zero bytes are: the path; then up to four texts for merge_path
// (drive, directory, base name, extension; a missing one is null); then a
// found name.
//
// Every piece keeps within its room (drive 2, base name 8, extension 4,
// directory the path's length), is taken from the path, fits a buffer of
// exactly its size and one byte less gives the empty text; split_path agrees
// with the single operations; merge_path joins exactly as its rules say;
// found_file_path joins the spec token's and the name's pieces, whatever
// their length.

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "search/found_path.h"
#include "search/spec_search.h"

namespace {

using PieceOperation = char* (*)(const char*, std::span<char>);

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Only a to z change, whatever the locale, so bytes above 127 in an arbitrary drive character must
// come back as they were.
char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The piece as the operation gives it with ample room, then checked against
// buffers of exactly its size and of one byte less.
std::string piece_of(PieceOperation operation, const char* path, std::size_t path_length) {
  // The 8 spare bytes leave room for the terminating zero even when the path is empty.
  fuzz::ExactBuffer ample(path_length + 8);
  const std::string piece = operation(path, ample.span());
  fuzz::ExactBuffer exact(piece.size() + 1);
  fuzz::require(operation(path, exact.span()) == exact.data(), "a piece operation returns out");
  fuzz::require(exact.text() == piece, "a buffer of the piece's exact size holds it");
  // A buffer of piece.size() bytes lacks just the place for the zero: "C:" needs 3 bytes and gets
  // 2 here. An empty piece is left out, since a buffer of no bytes could not even hold the empty
  // text.
  if (!piece.empty()) {
    fuzz::ExactBuffer short_of_one(piece.size());
    operation(path, short_of_one.span());
    fuzz::require(short_of_one.data()[0] == '\0', "a piece that does not fit is the empty text");
  }
  return piece;
}

// Leading spaces are skipped, but not tabs. For "  c:\X" first is 2 and path[3] is ':', so the
// drive must be "C:". The character before the colon need not be a letter: "::" must give "::".
void check_drive(std::string_view path, std::string_view drive) {
  const std::size_t first = path.find_first_not_of(' ');
  // The length test comes before path[first + 1], so a path whose only non-space character is its
  // last one is not read past its end.
  if (first == std::string_view::npos || first + 1 >= path.size() || path[first + 1] != ':') {
    fuzz::require(drive.empty(), "no drive without a character and ':'");
    return;
  }
  fuzz::require(drive.size() == 2 && drive[0] == ascii_upper(path[first]) && drive[1] == ':',
                "the drive is the first character, letters upper-cased, and ':'");
}

void check_directory(std::string_view path, std::string_view directory) {
  fuzz::require(directory.size() <= path.size(), "the directory is no longer than the path");
  if (directory.empty()) return;
  fuzz::require(directory == "\\" || path.find(directory) != std::string_view::npos,
                "the directory is taken from the path, or is the root's lone \\");
  if (directory.size() > 1) {
    const char last = directory.back();
    fuzz::require(last != ' ' && !is_separator(last),
                  "a directory longer than one character ends in neither a space nor \\");
  }
}

void check_base_name(std::string_view path, std::string_view base) {
  fuzz::require(base.size() <= 8, "the base name holds at most 8 characters");
  fuzz::require(base.find_first_of(". \\/") == std::string_view::npos,
                "the base name holds no dot, space or separator");
  // An empty base name passes here, because find gives 0 for an empty text.
  fuzz::require(path.find(base) != std::string_view::npos, "the base name is taken from the path");
}

void check_extension(std::string_view path, std::string_view extension) {
  fuzz::require(extension.size() <= 4, "the extension holds at most 4 characters");
  if (extension.empty()) return;
  fuzz::require(extension[0] == '.', "an extension starts with its dot");
  fuzz::require(extension.find_first_of(" \\/:") == std::string_view::npos,
                "an extension holds no space, separator or ':'");
  // The last dot decides: for "A.B.NGXYZ" it stands at 3, and ".NGX" passes as the four characters
  // from there, while ".B" would fail.
  const std::size_t at = path.rfind('.');
  fuzz::require(path.substr(at, extension.size()) == extension,
                "the extension starts at the path's last dot");
}

std::string expected_merge(const char* drive, const char* directory, const char* base,
                           const char* extension) {
  const std::string_view d = directory == nullptr ? "" : directory;
  const std::string_view e = extension == nullptr ? "" : extension;
  std::string merged = drive == nullptr ? "" : drive;
  merged += d;
  if (!d.empty() && !is_separator(d.back())) merged += '\\';
  merged += base == nullptr ? "" : base;
  if (!e.empty() && e[0] != '.') merged += '.';
  merged += e;
  return merged;
}

void check_merge(const char* drive, const char* directory, const char* base,
                 const char* extension) {
  const std::string want = expected_merge(drive, directory, base, extension);
  fuzz::ExactBuffer exact(want.size() + 1);
  fuzz::require(search::merge_path(drive, directory, base, extension, exact.span()) == exact.data(),
                "merge_path returns out");
  fuzz::require(exact.text() == want, "merge_path joins the pieces with \\ and . where missing");
  // When all pieces are empty this span has no bytes; merge_path is still called with it, but
  // there is no first byte to check.
  fuzz::ExactBuffer short_of_one(want.size());
  search::merge_path(drive, directory, base, extension, short_of_one.span());
  fuzz::require(want.empty() || short_of_one.data()[0] == '\0',
                "a merged path that does not fit is the empty text");
}

// Sets the search's shared find_state by hand instead of running a search. Both texts must leave
// room for their zero in the fixed arrays, so longer ones are passed over; the zero also cuts off
// what an earlier input left there.
void check_found_path(std::string_view spec, std::string_view name) {
  if (spec.size() >= search::current_spec_size ||
      name.size() >= sizeof search::find_state.entry.name)
    return;
  std::memcpy(search::find_state.current_spec, spec.data(), spec.size());
  search::find_state.current_spec[spec.size()] = '\0';
  std::memcpy(search::find_state.entry.name, name.data(), name.size());
  search::find_state.entry.name[name.size()] = '\0';

  fuzz::ExactBuffer out(search::found_path_size);
  const std::string_view path = search::found_file_path(out.span());
  if (name.empty()) {
    fuzz::require(path.empty(), "no entry, no path");
  } else if (name == "." || name == "..") {
    fuzz::require(path == name, "the dot entries are their own paths");
  } else {
    // Room for the longest pieces with their zero: 8 + 1 for the base name, 4 + 1 for the
    // extension, and a directory is never longer than the spec it comes from.
    char drive[4];
    char directory[search::current_spec_size];
    char base[9];
    char extension[5];
    // The spec's own base name and extension are not asked for, as the found name supplies them:
    // pieces "C:" and "\G" with the name HELP.NG must give "C:\G\HELP.NG".
    search::split_path(search::find_state.current_spec, drive, directory, {}, {});
    search::split_path(search::find_state.entry.name, {}, {}, base, extension);
    // Equal also means never cut short: any token's pieces and a name fit.
    fuzz::require(path == expected_merge(drive, directory, base, extension),
                  "the found path is the spec's drive and directory and the name's pieces");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // split returns at least one piece, even for an empty input, so parts[0] exists. No piece holds
  // a zero byte, so each one's length is also its length as a C string.
  const std::vector<std::string> parts = fuzz::split(fuzz::as_text(data, size), '\0');
  const std::string& path_text = parts[0];
  fuzz::ExactBuffer path = fuzz::exact_text(path_text);
  const std::size_t length = path_text.size();

  const std::string drive = piece_of(search::path_drive, path.data(), length);
  const std::string directory = piece_of(search::path_directory, path.data(), length);
  const std::string base = piece_of(search::path_base_name, path.data(), length);
  const std::string extension = piece_of(search::path_extension, path.data(), length);
  check_drive(path_text, drive);
  check_directory(path_text, directory);
  check_base_name(path_text, base);
  check_extension(path_text, extension);

  const char* blanks_end = search::skip_blanks(path.data());
  // The bounds are tested before *blanks_end is read. A path of blanks only stops at its
  // terminating zero, and strspn rules out stopping early or late: for two spaces, a tab and "X"
  // the result is 3 bytes in.
  fuzz::require(
      blanks_end >= path.data() && blanks_end <= path.data() + length && *blanks_end != ' ' &&
          *blanks_end != '\t' &&
          std::strspn(path.data(), " \t") == static_cast<std::size_t>(blanks_end - path.data()),
      "skip_blanks stops at the first byte that is neither a space nor a tab");

  // Each buffer fits its piece exactly, so split_path must manage with the same room as the single
  // operations.
  fuzz::ExactBuffer d(drive.size() + 1);
  fuzz::ExactBuffer dir(directory.size() + 1);
  fuzz::ExactBuffer b(base.size() + 1);
  fuzz::ExactBuffer e(extension.size() + 1);
  search::split_path(path.data(), d.span(), dir.span(), b.span(), e.span());
  fuzz::require(
      d.text() == drive && dir.text() == directory && b.text() == base && e.text() == extension,
      "split_path gives the single operations' pieces");
  check_merge(drive.c_str(), directory.c_str(), base.c_str(), extension.c_str());

  // Only pieces absent from the input stay null; an empty piece between two zero bytes becomes an
  // empty text, so both cases reach merge_path.
  const char* merge_args[4] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<fuzz::ExactBuffer> merge_texts;
  merge_texts.reserve(4);
  for (std::size_t i = 0; i < 4 && i + 1 < parts.size(); ++i) {
    merge_texts.push_back(fuzz::exact_text(parts[i + 1]));
    // The pointer leads to heap bytes owned by the element of merge_texts, which must therefore
    // live until check_merge is done.
    merge_args[i] = merge_texts.back().data();
  }
  check_merge(merge_args[0], merge_args[1], merge_args[2], merge_args[3]);

  // The found name is the sixth piece, after the path and the four merge texts. Shorter inputs use
  // HELP.NG, so they still test a joined path; an empty sixth piece tests the case of no entry.
  check_found_path(path_text, parts.size() > 5 ? parts[5] : std::string("HELP.NG"));
  return 0;
}
