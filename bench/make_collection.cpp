// Makes a benchmark collection: a directory of N guide files as a user's
// collection holds them, with names in mixed case (some of which need a DOS
// alias), a share of files that are not readable guides, a few
// subdirectories, hidden files and files of other types.
//
//   bench_make_collection DIR N [D]
//
// With D, the same N guides are spread over a tree of D directories, as a
// collection kept by subject is: DIR holds ten subject directories of D / 10
// collections each, every collection N / D of the guides and its share of
// the other files; the subdirectories and hidden guides stand in DIR itself.
// DIR must not exist yet. The contents are the same for the same N and D.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

namespace {

constexpr std::size_t header_size = 378;  // signature, title, credit lines
constexpr std::size_t title_offset = 8;
constexpr std::size_t title_size = 40;
constexpr std::size_t credits_offset = 48;
constexpr std::size_t credit_size = 66;
constexpr std::size_t max_file_size = header_size + 1600;

// Files are stamped an hour and a few seconds apart from this moment on
// (1 January 1992, 08:00 UTC), so dates, times and half-days all vary.
constexpr std::time_t first_stamp = 694224000 + 8 * 3600;

char bytes[max_file_size];

enum class Content { guide, executable, short_guide, empty };

Content content_of(unsigned index) {
  if (index % 211 == 13) return Content::empty;
  if (index % 97 == 11) return Content::short_guide;
  if (index % 50 == 7) return Content::executable;
  return Content::guide;
}

bool is_eh(unsigned index) {
  return (index / 20) % 4 == 3;
}

// Most names are valid DOS names in upper, lower or mixed case; one in five
// needs an alias (too long, or holding blanks), and one in five hundred
// collides, after upper-casing, with the valid name just before it.
void make_name(unsigned index, char (&out)[64]) {
  const char* ext = is_eh(index) ? "eh" : "ng";
  const char* ext_upper = is_eh(index) ? "EH" : "NG";
  const unsigned slot = index % 20;
  if (index % 500 == 1) {
    std::snprintf(out, sizeof out, "h%07u.%s", index - 1, ext);
  } else if (slot < 8) {
    std::snprintf(out, sizeof out, "H%07u.%s", index, ext_upper);
  } else if (slot < 14) {
    std::snprintf(out, sizeof out, "g%07u.%s", index, ext);
  } else if (slot < 16) {
    std::snprintf(out, sizeof out, "Tg%06u.%c%s", index, ext_upper[0], ext + 1);
  } else if (slot < 19) {
    std::snprintf(out, sizeof out, "Guide_%06u.%s", index, ext);
  } else {
    std::snprintf(out, sizeof out, "Clipper Guide %u.%s", index, ext);
  }
}

void put(std::size_t offset, std::string_view text, std::size_t room) {
  std::memcpy(bytes + offset, text.data(), text.size() < room ? text.size() : room);
}

// A guide header; credit line 3 is empty, line 1 starts with blanks and
// line 5 fills its 66 bytes without a zero byte.
std::size_t guide_file(unsigned index) {
  std::memset(bytes, 0, sizeof bytes);
  put(0, is_eh(index) ? "EH" : "NG", 2);
  char text[80];
  std::snprintf(text, sizeof text, "Reference guide %u: library functions", index);
  put(title_offset, text, title_size);
  std::snprintf(text, sizeof text, "   Compiled by author %u", index % 997);
  put(credits_offset, text, credit_size);
  std::snprintf(text, sizeof text, "Copyright (c) 19%02u", 88 + index % 10);
  put(credits_offset + credit_size, text, credit_size);
  std::snprintf(text, sizeof text, "Volume %u of the collection", index / 100);
  put(credits_offset + 3 * credit_size, text, credit_size);
  std::memset(bytes + credits_offset + 4 * credit_size, '=', credit_size);
  const std::size_t body = 1 + (index * 37u) % (max_file_size - header_size - 1);
  for (std::size_t i = 0; i < body; ++i) {
    bytes[header_size + i] = static_cast<char>('a' + i % 26);
  }
  return header_size + body;
}

std::size_t executable_file(unsigned index) {
  std::memset(bytes, 0x90, sizeof bytes);
  put(0, "MZ", 2);
  return 512 + index % 1024;
}

std::size_t short_guide_file() {
  std::memset(bytes, 0, sizeof bytes);
  put(0, "NG", 2);
  put(title_offset, "Truncated guide", title_size);
  return 100;
}

std::size_t fill_bytes(unsigned index) {
  switch (content_of(index)) {
    case Content::guide:
      return guide_file(index);
    case Content::executable:
      return executable_file(index);
    case Content::short_guide:
      return short_guide_file();
    case Content::empty:
      return 0;
  }
  return 0;
}

bool write_file(int dir, const char* name, std::span<const char> content, std::time_t stamp) {
  const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "bench_make_collection: %s: %s\n", name, std::strerror(errno));
    return false;
  }
  bool ok = write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ok = futimens(fd, times) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (!ok) std::fprintf(stderr, "bench_make_collection: %s: write failed\n", name);
  return ok;
}

bool make_subdirectory(int dir, const char* name) {
  if (mkdirat(dir, name, 0755) == 0) return true;
  std::fprintf(stderr, "bench_make_collection: %s: %s\n", name, std::strerror(errno));
  return false;
}

bool make_guides(int dir, unsigned first, unsigned count) {
  char name[64];
  for (unsigned i = first; i < first + count; ++i) {
    make_name(i, name);
    const std::size_t size = fill_bytes(i);
    const std::time_t stamp = first_stamp + static_cast<std::time_t>(i) * 3607;
    if (!write_file(dir, name, std::span<const char>(bytes, size), stamp)) return false;
  }
  return true;
}

// One text file for every twenty guides: entries the listing passes over.
bool make_notes(int dir, unsigned count) {
  char name[64];
  const std::string_view note = "Notes on the collection.\n";
  for (unsigned i = 0; i < count / 20; ++i) {
    std::snprintf(name, sizeof name, "notes_%u.txt", i);
    if (!write_file(dir, name, note, first_stamp)) return false;
  }
  return true;
}

// Five subdirectories (one of them named like a guide) and two hidden
// guides.
bool make_other_entries(int dir) {
  char name[64];
  for (unsigned i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "Sub%u", i);
    if (!make_subdirectory(dir, name)) return false;
  }
  if (!make_subdirectory(dir, "Archive.NG")) return false;
  for (unsigned i = 0; i < 2; ++i) {
    std::snprintf(name, sizeof name, ".hidden%u.ng", i);
    const std::size_t size = guide_file(i);
    if (!write_file(dir, name, std::span<const char>(bytes, size), first_stamp)) return false;
  }
  return true;
}

}  // namespace

int open_directory(int at, const char* name) {
  const int dir = openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) std::fprintf(stderr, "bench_make_collection: %s: %s\n", name, std::strerror(errno));
  return dir;
}

// Subject directories s0 to s9, each of collections c000 on; collection k
// holds guides k * N / D to (k + 1) * N / D - 1.
bool make_tree(int top, unsigned count, unsigned directories) {
  const unsigned per_subject = directories / 10;
  const unsigned per_collection = count / directories;
  for (unsigned subject = 0; subject < 10; ++subject) {
    char name[16];
    std::snprintf(name, sizeof name, "s%u", subject);
    if (!make_subdirectory(top, name)) return false;
    const int subject_dir = open_directory(top, name);
    if (subject_dir < 0) return false;
    bool ok = true;
    for (unsigned collection = 0; ok && collection < per_subject; ++collection) {
      std::snprintf(name, sizeof name, "c%03u", collection);
      ok = make_subdirectory(subject_dir, name);
      const int dir = ok ? open_directory(subject_dir, name) : -1;
      const unsigned first = (subject * per_subject + collection) * per_collection;
      ok = dir >= 0 && make_guides(dir, first, per_collection) && make_notes(dir, per_collection);
      if (dir >= 0) close(dir);
    }
    close(subject_dir);
    if (!ok) return false;
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: bench_make_collection DIR N [D]\n");
    return 2;
  }
  char* end = nullptr;
  const unsigned long count = std::strtoul(argv[2], &end, 10);
  if (*end != '\0' || count == 0 || count > 9'999'999) {
    std::fprintf(stderr, "bench_make_collection: N must be 1 to 9999999\n");
    return 2;
  }
  unsigned long directories = 0;
  if (argc == 4) {
    directories = std::strtoul(argv[3], &end, 10);
    if (*end != '\0' || directories < 10 || directories % 10 != 0 || count % directories != 0) {
      std::fprintf(stderr, "bench_make_collection: D must be a multiple of 10 that divides N\n");
      return 2;
    }
  }
  if (mkdir(argv[1], 0755) != 0) {
    std::fprintf(stderr, "bench_make_collection: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    std::fprintf(stderr, "bench_make_collection: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  const unsigned n = static_cast<unsigned>(count);
  const bool ok = (directories == 0 ? make_guides(dir, 0, n) && make_notes(dir, n)
                                    : make_tree(dir, n, static_cast<unsigned>(directories))) &&
                  make_other_entries(dir);
  close(dir);
  return ok ? 0 : 1;
}
