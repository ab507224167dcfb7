#pragma once

// A tree of the fake host made from a fuzz input: directories, files,
// special entries and runs of guides, with names of any bytes, attributes,
// stamps, sizes, short names, directories that cannot be read or entered,
// and host calls that take long on the fake clock. The same input makes the
// same tree again, on a host just reset, so that two runs can be compared.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lister/guide_header.h"
#include "platform/host/fake/fake_host.h"

namespace fuzz {

struct TreeEntry {
  std::string path;  // the fake host's path: '/'-separated, from the root
  std::string name;  // the host name in its directory
  bool directory;
};

struct FakeTreeMade {
  // Index 0 is the directory the tree was made in (the root or "/T").
  std::vector<std::string> directories;
  std::vector<TreeEntry> entries;
};

inline std::string entry_name(FuzzedDataProvider& in) {
  std::string name = in.ConsumeRandomLengthString(14);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  return name;
}

// A file's bytes: none, a few, or a guide's header with its signature.
inline std::string file_bytes(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return {};
    case 1:
      return in.ConsumeRandomLengthString(24);
    default: {
      std::string bytes = in.ConsumeBool() ? "NG" : "EH";
      bytes += in.ConsumeRandomLengthString(100);
      if (in.ConsumeBool()) bytes.resize(sizeof(lister::GuideHeader) + 8, '\0');
      return bytes;
    }
  }
}

inline bool taken(const FakeTreeMade& tree, const std::string& path) {
  for (const TreeEntry& entry : tree.entries) {
    if (entry.path == path) return true;
  }
  return false;
}

// Makes the tree that the input describes, on a fake host just reset, and
// leaves the current directory in it. Without `awkward`, every directory can
// be read and entered, and every entry keeps its kind's attribute.
inline FakeTreeMade make_fake_tree(FuzzedDataProvider& in, int most_entries, bool awkward) {
  FakeTreeMade tree;
  tree.directories.emplace_back(in.ConsumeBool() ? "" : "/T");
  if (!tree.directories[0].empty()) platform::fake::make_dir(tree.directories[0]);
  platform::fake::set_current_directory(tree.directories[0].empty() ? "/" : tree.directories[0]);
  const int count = in.ConsumeIntegralInRange(0, most_entries);
  for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
    const std::string& parent =
        tree.directories[in.ConsumeIntegralInRange<std::size_t>(0, tree.directories.size() - 1)];
    const int kind = in.ConsumeIntegralInRange(0, 9);
    if (kind == 9) {
      // A run of guides with one stem: a directory large enough for the
      // read-ahead to start.
      // Either numbered guides or names that differ in their last byte alone.
      const std::string stem = entry_name(in);
      const bool numbered = in.ConsumeBool();
      const int run = in.ConsumeIntegralInRange(1, numbered ? 120 : 36);
      const std::string bytes = file_bytes(in);
      for (int k = 0; k < run; ++k) {
        const std::string name = numbered ? stem + std::to_string(k) + (k % 3 == 0 ? ".ng" : ".NG")
                                          : stem + "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[k];
        const std::string path = parent + "/" + name;
        if (taken(tree, path)) continue;
        platform::fake::write_file(path, bytes);
        tree.entries.push_back({path, name, false});
      }
      continue;
    }
    const std::string name = entry_name(in);
    const std::string path = parent + "/" + name;
    if (name.empty() || name == "." || name == ".." || taken(tree, path)) continue;
    if (kind < 2) {
      platform::fake::make_dir(path);
      tree.directories.push_back(path);
      if (awkward && in.ConsumeIntegralInRange(0, 7) == 0) {
        platform::fake::set_access(path, in.ConsumeBool(), in.ConsumeBool());
      }
    } else if (kind == 2) {
      platform::fake::make_special(path);
    } else {
      platform::fake::write_file(path, file_bytes(in));
      if (in.ConsumeIntegralInRange(0, 5) == 0) {
        platform::fake::set_size(path, in.ConsumeIntegralInRange<std::uint64_t>(0, 1U << 20));
      }
    }
    tree.entries.push_back({path, name, kind < 2});
    if (awkward && in.ConsumeIntegralInRange(0, 4) == 0) {
      platform::fake::set_attribute(path, in.ConsumeIntegral<std::uint8_t>());
    }
    if (in.ConsumeIntegralInRange(0, 4) == 0) {
      platform::fake::set_stamp(
          path, {in.ConsumeIntegral<std::uint16_t>(), in.ConsumeIntegral<std::uint16_t>()});
    }
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      platform::fake::set_short_name(path, in.ConsumeRandomLengthString(13));
    }
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      // Slow enough, at times, that the read-ahead starts for the search.
      platform::fake::delay_calls(path, in.ConsumeIntegralInRange<std::int64_t>(0, 2'000'000),
                                  in.ConsumeIntegralInRange<std::uint32_t>(1, 4));
    }
  }
  return tree;
}

}  // namespace fuzz
