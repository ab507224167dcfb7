// DOSFLOOR.COM: the least that a listing of guides asks of DOS, for the
// benchmark's floor beside TOMESCAN.COM.
//
//   DOSFLOOR TICKS        writes the BIOS's tick count (18.2 a second)
//   DOSFLOOR SPEC...      for each spec, find first / find next of plain
//                         files, and for each file found open it, read the
//                         379 bytes that a header and its first byte past
//                         take, and close it; then writes the count of files

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "dos_call.h"
#include "platform/dos_services.h"

namespace {

using platform::dos::call_dos;
using platform::dos::offset_of;
using platform::dos::Registers;
using platform::dos::service;

int write_text(const char* text) {
  const long length = static_cast<long>(std::strlen(text));
  return platform::dos::write_handle(platform::dos::standard_output, text,
                                     static_cast<std::size_t>(length)) == length
             ? 0
             : 1;
}

int write_ticks() {
  // The count at 0040:006C, read with interrupts off so that its two words
  // belong together.
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  asm volatile(
      "pushw %%es\n\t"
      "movw $0x40, %%ax\n\t"
      "movw %%ax, %%es\n\t"
      "cli\n\t"
      "movw %%es:0x6C, %0\n\t"
      "movw %%es:0x6E, %1\n\t"
      "sti\n\t"
      "popw %%es"
      : "=r"(low), "=r"(high)
      :
      : "ax", "memory");
  char text[16];
  static_cast<void>(
      std::snprintf(text, sizeof text, "%lu\r\n", static_cast<unsigned long>(high) << 16 | low));
  return write_text(text);
}

platform::FindRecord record;
char header[379];

// The files of one spec: the path of each is the spec's directory part and
// the name found.
unsigned list_spec(const char* spec) {
  char path[80];
  std::size_t directory = std::strlen(spec);
  while (directory > 0 && spec[directory - 1] != '\\' && spec[directory - 1] != ':') --directory;
  if (directory + sizeof record.name >= sizeof path) return 0;
  std::memcpy(path, spec, directory);
  unsigned count = 0;
  Registers find{service(0x4E), 0, 0, offset_of(spec), 0, 0};
  for (bool failed = call_dos(find); !failed; failed = call_dos(find)) {
    std::memcpy(path + directory, record.name, sizeof record.name);
    Registers open{service(0x3D, 0x40), 0, 0, offset_of(path), 0, 0};
    if (!call_dos(open)) {
      const std::uint16_t handle = open.ax;
      Registers read{service(0x3F), handle, sizeof header, offset_of(header), 0, 0};
      call_dos(read);
      Registers close{service(0x3E), handle, 0, 0, 0, 0};
      call_dos(close);
    }
    ++count;
    find = {service(0x4F), 0, 0, 0, 0, 0};
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv, static_cast<std::size_t>(argc));
  if (arguments.size() < 2) return 2;
  if (std::string_view(arguments[1]) == "TICKS") return write_ticks();
  Registers area{service(0x1A), 0, 0, offset_of(&record), 0, 0};
  call_dos(area);
  unsigned count = 0;
  for (const char* spec : arguments.subspan(1)) count += list_spec(spec);
  char text[24];
  static_cast<void>(std::snprintf(text, sizeof text, "%u files\r\n", count));
  return write_text(text);
}
