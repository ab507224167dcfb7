// The directory search and its companions, as DOS itself gives them.

#include "platform/dos_services.h"

#include "dos_call.h"
#include "last_found.h"

namespace platform {

FindRecord* get_transfer_area() {
  // ES:BX; ES is the program's own segment as long as the area was set by us,
  // and at start it is the program segment prefix's default area at 80h.
  dos::Registers r{dos::service(0x2F), 0, 0, 0, 0, 0};
  dos::call_dos(r);
  return reinterpret_cast<FindRecord*>(std::uintptr_t{r.bx});
}

void set_transfer_area(FindRecord* area) {
  dos::Registers r{dos::service(0x1A), 0, 0, dos::offset_of(area), 0, 0};
  dos::call_dos(r);
}

namespace {

// Keeps the record of a file found for file_size, or forgets the last one.
std::uint16_t noted(bool failed, std::uint16_t code) {
  if (failed) {
    dos::forget_found();
    return code;
  }
  dos::note_found(*get_transfer_area());
  return dos_ok;
}

// True when the last component of the pattern holds a wildcard.
bool name_has_wildcards(const char* pattern) {
  bool wild = false;
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') {
      wild = false;
    } else if (*p == '*' || *p == '?') {
      wild = true;
    }
  }
  return wild;
}

// True when an entry of any kind has the name (a directory, a hidden file).
bool any_entry_named(const char* pattern) {
  constexpr std::uint8_t every_kind = attr_hidden | attr_system | attr_directory;
  dos::Registers r{dos::service(0x4E), 0, every_kind, dos::offset_of(pattern), 0, 0};
  return !dos::call_dos(r);
}

}  // namespace

std::uint16_t find_first(const char* pattern, std::uint8_t attribute, std::uint8_t /*required*/) {
  dos::note_search(pattern);
  dos::Registers r{dos::service(0x4E), 0, attribute, dos::offset_of(pattern), 0, 0};
  const bool failed = dos::call_dos(r);
  const std::uint16_t code = noted(failed, r.ax);
  // DOS versions differ in what a name without wildcards that nothing has
  // gives: some say no more files. It is file not found, unless an entry the
  // attribute did not ask for has the name.
  if (code == dos_no_more_files && !name_has_wildcards(pattern) && !any_entry_named(pattern)) {
    return dos_file_not_found;
  }
  return code;
}

void expect_search(const char* /*pattern*/, std::uint8_t /*attribute*/) {}

std::uint16_t find_next() {
  dos::Registers r{dos::service(0x4F), 0, 0, 0, 0, 0};
  const bool failed = dos::call_dos(r);
  return noted(failed, r.ax);
}

DosVersion get_version() {
  dos::Registers r{dos::service(0x30), 0, 0, 0, 0, 0};
  dos::call_dos(r);
  // A DOS before 2 leaves AL 0; the search then keeps the failing call's code.
  return {static_cast<std::uint8_t>(r.ax & 0xFF), static_cast<std::uint8_t>(r.ax >> 8)};
}

ExtendedError get_extended_error() {
  std::uint16_t ax = dos::service(0x59);
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  // Function 59h destroys DS, ES, BP, DX, SI and DI: the segments and the
  // frame pointer are kept around the call.
  asm volatile(
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "push %%bp\n\t"
      "int $0x21\n\t"
      "pop %%bp\n\t"
      "popw %%es\n\t"
      "popw %%ds"
      : "+a"(ax), "+b"(bx), "=c"(cx)
      :
      : "dx", "si", "di", "memory", "cc");
  return {ax, static_cast<std::uint8_t>(bx >> 8), static_cast<std::uint8_t>(bx & 0xFF),
          static_cast<std::uint8_t>(cx >> 8)};
}

}  // namespace platform
