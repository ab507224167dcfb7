// The directory index and the DOS path lookup over trees of the fake host
// made from the input, under the host's shapes, checked against a model of
// the rules over the index's own DOS names:
//
// - the index holds each entry of its directory once, by its host name;
//   its search order is "." and ".." (not at the root), then the DOS names
//   ascending, each once;
// - find_entry finds, for any name, the entry whose DOS name it is without
//   regard to case, else the one whose host name it is byte for byte, else
//   the first in byte order whose host name it is without regard to ASCII
//   case;
// - resolve_path, for paths made of the entries' host names, DOS names,
//   either in another case and names from the input, answers what walking
//   the tree with that rule answers (the host's own rule past it on a host
//   that finds names without case), the same when asked again, and after the
//   tree changed and a new generation started, what the changed tree holds:
//   nothing kept outlives its generation.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fake_tree.h"
#include "fuzz/fuzz_support.h"
#include "platform/ascii.h"
#include "platform/core/core_reset.h"
#include "platform/core/directory_index.h"
#include "platform/core/path_resolution.h"
#include "platform/core/validity.h"
#include "platform/dos_services.h"

namespace {

namespace fake = platform::fake;

// The core's results, a code or an error type: zero is success.
template <class Result>
bool succeeded(Result result) {
  return result == Result{};
}
template <class Result>
int code_of(Result result) {
  return static_cast<int>(result);
}

struct ModelEntry {
  std::string host;
  std::string dos;
  bool directory;
};

// A directory as the model sees it: its entries in the order they were made
// (the fake host's own order), with the DOS names the index gave them.
struct ModelDirectory {
  std::vector<ModelEntry> entries;
};

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = platform::ascii_upper(c);
  return out;
}

// The fake host's rule for names without case.
using fake::folded;

constexpr std::size_t not_found = SIZE_MAX;

// The model of find_entry: an index into the directory's entries.
std::size_t model_find(const ModelDirectory& directory, std::string_view name) {
  const std::string upper = upper_ascii(name);
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    if (directory.entries[i].dos == upper) return i;
  }
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    if (directory.entries[i].host == name) return i;
  }
  std::size_t first = not_found;
  for (std::size_t i = 0; i < directory.entries.size(); ++i) {
    const std::string& host = directory.entries[i].host;
    if (upper_ascii(host) == upper &&
        (first == not_found || host < directory.entries[first].host)) {
      first = i;
    }
  }
  return first;
}

struct Model {
  bool without_case;
  std::string current;                         // "" for the root
  std::map<std::string, ModelDirectory> dirs;  // by host path, "" for the root
};

// Reads the directory's index, checks it against the tree and the model of
// find_entry, and gives the model its DOS names.
ModelDirectory check_index(const std::string& path, const std::vector<fuzz::TreeEntry>& entries,
                           const std::vector<std::string>& queries) {
  platform::HostPath host{};
  const std::string text = path.empty() ? "/" : path;
  host.length = text.copy(host.text, sizeof host.text - 1);
  host.text[host.length] = '\0';
  platform::DirectoryIndex index{};
  fuzz::require(succeeded(platform::read_index(index, host)), "a directory of the tree is read");
  ModelDirectory model;
  const std::string prefix = path + "/";
  for (const fuzz::TreeEntry& entry : entries) {
    if (!entry.path.starts_with(prefix) ||
        entry.path.find('/', prefix.size()) != std::string::npos) {
      continue;
    }
    std::uint32_t id = 0;
    fuzz::require(platform::find_entry(index, entry.name, platform::LookupFrom::host_name, id) &&
                      platform::entry_host_name(index, id) == entry.name,
                  "each entry of the directory is in its index by its host name");
    model.entries.push_back(
        {entry.name, std::string(platform::entry_dos_name(index, id)), entry.directory});
  }
  const std::uint32_t dots = path.empty() ? 0 : 2;
  fuzz::require(platform::search_length(index) == model.entries.size() + dots,
                "the search has the dot entries and each entry once");
  std::string last;
  for (std::uint32_t position = dots; position < platform::search_length(index); ++position) {
    const std::string dos(platform::entry_dos_name(index, platform::search_entry(index, position)));
    fuzz::require(position == dots || last < dos, "the search order is by DOS name, each once");
    fuzz::require(platform::search_position_after(index, dos) == position + 1,
                  "the position after a DOS name is the next one");
    last = dos;
  }
  for (const std::string& query : queries) {
    if (query.empty() || platform::is_dot_name(query)) continue;
    std::uint32_t id = 0;
    const bool found = platform::find_entry(index, query, platform::LookupFrom::dos_name, id);
    const std::size_t want = model_find(model, query);
    fuzz::require(found == (want != not_found),
                  "find_entry finds a name when the lookup order does");
    if (found) {
      fuzz::require(platform::entry_host_name(index, id) == model.entries[want].host,
                    "find_entry finds the entry that the lookup order names first");
    }
  }
  platform::free_index(index);
  return model;
}

struct Expected {
  int code;          // 0, dos_file_not_found or dos_path_not_found
  std::string host;  // the host path, from the root
};

// Walks the model along the DOS path's components.
Expected model_resolve(const Model& model, const std::vector<std::string>& parts, bool rooted) {
  // `at` is the directory's path in the tree, `text` the host path as the
  // core writes it.
  std::string at = rooted ? "" : model.current;
  std::string text = at;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const int missing = last ? platform::dos_file_not_found : platform::dos_path_not_found;
    const auto directory = model.dirs.find(at);
    if (directory == model.dirs.end()) return {platform::dos_path_not_found, {}};
    const std::size_t found = model_find(directory->second, parts[i]);
    if (found != not_found) {
      const ModelEntry& entry = directory->second.entries[found];
      at += "/" + entry.host;
      text += "/" + entry.host;
      continue;
    }
    // The host's own rule: on a host that finds names without case, the
    // first entry made whose name it is that way; the path goes on by the
    // name as written.
    const ModelEntry* by_host = nullptr;
    if (model.without_case) {
      for (const ModelEntry& entry : directory->second.entries) {
        if (by_host == nullptr && folded(entry.host) == folded(parts[i])) by_host = &entry;
      }
    }
    if (by_host == nullptr) return {missing, {}};
    at += "/" + by_host->host;
    text += "/" + parts[i];
  }
  return {0, text.empty() ? "/" : text};
}

// The host path as from the root: the core gives the current directory's
// entries relative paths.
std::string from_root(const Model& model, std::string_view path) {
  std::string whole(path);
  if (whole == ".") whole = model.current.empty() ? "/" : model.current;
  if (!whole.starts_with("/")) whole = model.current + "/" + whole;
  return whole;
}

// Whether a component that the model cannot judge is in the path: a host
// name that DOS splits or takes for a wildcard, or that a C string ends.
bool plain_component(std::string_view part) {
  return !part.empty() && !platform::is_dot_name(part) &&
         part.find_first_of(std::string_view("\\/:*?\0", 6)) == std::string_view::npos;
}

// A DOS path to an entry of the tree, each component in one of the forms.
std::vector<std::string> query_parts(const Model& model, const fuzz::TreeEntry& entry,
                                     FuzzedDataProvider& in) {
  std::vector<std::string> parts;
  std::string at;
  for (std::size_t from = 1; from <= entry.path.size();) {
    const std::size_t end = std::min(entry.path.find('/', from), entry.path.size());
    const std::string host = entry.path.substr(from, end - from);
    std::string dos = host;
    const auto directory = model.dirs.find(at);
    if (directory != model.dirs.end()) {
      for (const ModelEntry& e : directory->second.entries) {
        if (e.host == host) dos = e.dos;
      }
    }
    switch (in.ConsumeIntegralInRange(0, 4)) {
      case 0:
        parts.push_back(host);
        break;
      case 1:
        parts.push_back(dos);
        break;
      case 2: {
        std::string other = host;
        for (char& c : other) {
          if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') c = static_cast<char>(c ^ 0x20);
        }
        parts.push_back(other);
        break;
      }
      case 3: {
        std::string lower = dos;
        for (char& c : lower) {
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        parts.push_back(lower);
        break;
      }
      default:
        parts.push_back(in.ConsumeRandomLengthString(12));
        break;
    }
    at += "/" + host;
    from = end + 1;
  }
  return parts;
}

void check_paths(const Model& model, const fuzz::FakeTreeMade& tree, FuzzedDataProvider& in) {
  const int count = in.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < count && !tree.entries.empty(); ++i) {
    const fuzz::TreeEntry& entry =
        tree.entries[in.ConsumeIntegralInRange<std::size_t>(0, tree.entries.size() - 1)];
    std::vector<std::string> parts = query_parts(model, entry, in);
    bool rooted = true;
    // From the current directory, when the entry is in it.
    if (!model.current.empty() && entry.path.starts_with(model.current + "/") && in.ConsumeBool()) {
      parts.erase(parts.begin());
      if (model.current.find('/', 1) != std::string::npos) continue;
      rooted = false;
    }
    if (parts.empty() || !std::all_of(parts.begin(), parts.end(), plain_component)) continue;
    std::string text = rooted ? "C:\\" : (in.ConsumeBool() ? "C:" : "");
    for (std::size_t p = 0; p < parts.size(); ++p) text += (p == 0 ? "" : "\\") + parts[p];
    if (text.size() >= platform::path_max) continue;

    const Expected want = model_resolve(model, parts, rooted);
    for (int again = 0; again < 2; ++again) {
      platform::HostPath out{};
      platform::EntryInfo info{};
      const auto result = platform::resolve_path(text.c_str(), out, info);
      if (code_of(result) != want.code ||
          (want.code == 0 &&
           from_root(model, std::string_view(out.text, out.length)) != want.host)) {
        std::fprintf(stderr, "path \"%s\" (asked %d times): %d \"%s\", the walk: %d \"%s\"\n",
                     text.c_str(), again + 1, code_of(result), out.text, want.code,
                     want.host.c_str());
      }
      fuzz::require(code_of(result) == want.code,
                    "resolve_path succeeds or fails as the walk through the tree does");
      if (want.code == 0) {
        fuzz::require(from_root(model, std::string_view(out.text, out.length)) == want.host,
                      "resolve_path names the entry that the walk through the tree names");
      }
    }
  }
}

Model make_model(const fuzz::FakeTreeMade& tree, bool without_case,
                 const std::vector<std::string>& queries) {
  Model model{without_case, tree.directories[0], {}};
  if (!tree.directories[0].empty()) {
    // The directory the tree was made in, in the root.
    model.dirs[""] = {{{tree.directories[0].substr(1), "T", true}}};
  }
  for (const std::string& directory : tree.directories) {
    model.dirs[directory] = check_index(directory, tree.entries, queries);
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::use_c_locale();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fake::reset();
  platform::reset_core();
  FuzzedDataProvider in(data, size);
  const bool without_case = in.ConsumeBool();
  fake::set_shape({in.ConsumeBool(), without_case, in.ConsumeBool()});
  fuzz::FakeTreeMade tree = fuzz::make_fake_tree(in, 24, false);
  std::vector<std::string> queries;
  for (int i = in.ConsumeIntegralInRange(0, 6); i > 0; --i) {
    queries.push_back(in.ConsumeRandomLengthString(14));
  }
  for (const fuzz::TreeEntry& entry : tree.entries) queries.push_back(entry.name);

  platform::start_generation();
  check_paths(make_model(tree, without_case, queries), tree, in);

  // The tree changes: entries go, come and are renamed; a new generation
  // must see the tree as it now is, whatever was kept.
  for (int i = in.ConsumeIntegralInRange(0, 4); i > 0 && !tree.entries.empty(); --i) {
    const std::size_t which = in.ConsumeIntegralInRange<std::size_t>(0, tree.entries.size() - 1);
    const fuzz::TreeEntry entry = tree.entries[which];
    if (entry.directory) continue;
    tree.entries.erase(tree.entries.begin() + static_cast<std::ptrdiff_t>(which));
    const std::string name = fuzz::entry_name(in);
    if (name.empty() || platform::is_dot_name(name)) {
      fake::remove(entry.path);
      continue;
    }
    const std::string renamed = entry.path.substr(0, entry.path.rfind('/') + 1) + name;
    if (fuzz::taken(tree, renamed)) {
      fake::remove(entry.path);
      continue;
    }
    fake::rename(entry.path, renamed);
    tree.entries.push_back({renamed, name, false});
  }
  if (in.ConsumeBool()) fake::advance_clock(3 * fake::second_ns);
  platform::start_generation();
  check_paths(make_model(tree, without_case, queries), tree, in);
  return 0;
}
