// The floor for the listing benchmark: the system calls that listing one
// directory of guides cannot do without, and nothing else.
//
//   bench_floor [/C] DIR
//
// It reads the directory once and takes the status of every entry, then for
// each plain .NG file and after them each plain .EH file (extension compared
// without regard to case; hidden and non-regular entries left out, read-only
// ones listed), in the order of their upper-cased host names: opens it by its
// path, takes its size, closes it, opens it again, reads the 379 header
// bytes, closes it, and writes its line (with /C also its credit lines)
// through a buffered stream. Banner, heading and totals lines frame the
// listing as the tool frames it. Names are shown cut to 12 characters.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr std::size_t header_size = 379;
constexpr std::size_t title_offset = 8;
constexpr int title_size = 40;
constexpr std::size_t credits_offset = 48;
constexpr std::size_t credit_size = 66;
constexpr std::size_t credit_count = 5;

struct Entry {
  std::size_t name;  // offset of the zero-terminated host name in `names`
  int group;         // 0 for .NG, 1 for .EH
  std::time_t mtime;
};

std::vector<char> names;
std::vector<Entry> entries;
char header[header_size];
char output_buffer[1 << 16];

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// 0 for a .NG name, 1 for a .EH name, -1 for any other.
int group_of(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name || std::strlen(dot) != 3) return -1;
  const char a = upper(dot[1]);
  const char b = upper(dot[2]);
  if (a == 'N' && b == 'G') return 0;
  if (a == 'E' && b == 'H') return 1;
  return -1;
}

bool listed(const char* name, const struct stat& status) {
  return name[0] != '.' && S_ISREG(status.st_mode);
}

bool read_directory(const char* path) {
  DIR* dir = opendir(path);
  if (dir == nullptr) {
    std::fprintf(stderr, "bench_floor: %s: %s\n", path, std::strerror(errno));
    return false;
  }
  const int fd = dirfd(dir);
  while (const dirent* item = readdir(dir)) {
    struct stat status;
    if (fstatat(fd, item->d_name, &status, 0) != 0) continue;
    const int group = group_of(item->d_name);
    if (group < 0 || !listed(item->d_name, status)) continue;
    entries.push_back({names.size(), group, status.st_mtime});
    names.insert(names.end(), item->d_name, item->d_name + std::strlen(item->d_name) + 1);
  }
  closedir(dir);
  return true;
}

bool before(const Entry& a, const Entry& b) {
  if (a.group != b.group) return a.group < b.group;
  const char* x = names.data() + a.name;
  const char* y = names.data() + b.name;
  while (*x != '\0' && upper(*x) == upper(*y)) {
    ++x;
    ++y;
  }
  return static_cast<unsigned char>(upper(*x)) < static_cast<unsigned char>(upper(*y));
}

long file_size(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status;
  const long size = fstat(fd, &status) == 0 ? static_cast<long>(status.st_size) : -1;
  close(fd);
  return size;
}

// The title column: the title, or the error text of a file that is not a
// readable guide. Returns whether the file is a good guide.
bool read_header(const char* path, const char*& title) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    title = "Error opening NG.";
    return false;
  }
  const ssize_t got = read(fd, header, header_size);
  close(fd);
  bool good = true;
  title = header + title_offset;
  if (got != static_cast<ssize_t>(header_size)) {
    title = "Error reading header from Norton Guide.";
    good = false;
  }
  const bool signature =
      (header[0] == 'N' && header[1] == 'G') || (header[0] == 'E' && header[1] == 'H');
  if (!signature) {
    title = "Not a norton guide.";
    good = false;
  }
  return good;
}

void write_credits() {
  for (std::size_t line = 0; line < credit_count; ++line) {
    const char* text = header + credits_offset + line * credit_size;
    const char* end = static_cast<const char*>(std::memchr(text, '\0', credit_size));
    const int length =
        end != nullptr ? static_cast<int>(end - text) : static_cast<int>(credit_size);
    if (length == 0) continue;
    int blanks = 0;
    while (blanks < length && text[blanks] == ' ') ++blanks;
    std::printf("%.*s\n", length - blanks, text + blanks);
  }
  std::putchar('\n');
}

void write_file_line(const char* name, long size, std::time_t mtime, const char* title) {
  std::tm local;
  localtime_r(&mtime, &local);
  const int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  std::printf("%-12.12s %7lu %2d-%02d-%02d %2d:%02d%c %.*s\n", name,
              static_cast<unsigned long>(size), local.tm_mon + 1, local.tm_mday,
              local.tm_year % 100, hour, local.tm_min, local.tm_hour < 12 ? 'a' : 'p', title_size,
              title);
}

// The byte total with a comma between groups of three digits.
void write_totals(long total, unsigned count) {
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%ld", total);
  char text[32];
  int out = 0;
  for (int i = 0; i < length; ++i) {
    const int left = length - i;
    if (i > 0 && digits[i - 1] != '-' && left % 3 == 0) text[out++] = ',';
    text[out++] = digits[i];
  }
  text[out] = '\0';
  std::printf("  %s bytes in %u NG file(s)\n", text, count);
}

void list(const char* dir, bool credits) {
  std::printf("\nDirectory of %s\\*.NG;%s\\*.EH\n", dir, dir);
  char path[4096];
  long total = 0;
  unsigned count = 0;
  for (const Entry& entry : entries) {
    const char* name = names.data() + entry.name;
    std::snprintf(path, sizeof path, "%s/%s", dir, name);
    const long size = file_size(path);
    const char* title = nullptr;
    const bool good = read_header(path, title);
    write_file_line(name, size, entry.mtime, title);
    if (good) {
      ++count;
      total += size;
      if (credits) write_credits();
    }
  }
  write_totals(total, count);
}

}  // namespace

int main(int argc, char** argv) {
  const bool credits = argc == 3 && (std::strcmp(argv[1], "/C") == 0);
  if (argc != 2 && !credits) {
    std::fprintf(stderr, "usage: bench_floor [/C] DIR\n");
    return 2;
  }
  const char* dir = argv[argc - 1];
  std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
  std::printf("TOMESCAN V1.0      The TOMESCAN Listing      April 8, 1993\n");
  std::printf("Floor for the listing benchmark\n");
  if (!read_directory(dir)) return 1;
  std::sort(entries.begin(), entries.end(), before);
  list(dir, credits);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
