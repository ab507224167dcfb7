// The start of TOMESCAN.COM. DOS loads the file at offset 100h of a segment
// that begins with the program segment prefix, sets CS, DS, ES and SS to it
// and SP to the segment's top. When DOS gave the program less than 64 KiB
// (the prefix's word at 2 is the segment past its memory), _start moves the
// stack down to the end of that memory, as not every DOS does, and ends the
// run when there is no room left for the zeroed data and a stack. Then it
// clears the zeroed data, which the file does not carry, gives the 32-bit
// code a stack pointer without a high word, and hands the command tail to
// main.

#include <cstddef>
#include <cstdint>

#include "runtime/command_tail.h"

int main(int argc, char** argv);

namespace {

// The command tail in the prefix: its length at 80h, its bytes from 81h.
constexpr std::uintptr_t tail_length_offset = 0x80;
constexpr std::uintptr_t tail_offset = 0x81;

char argument_storage[runtime::tail_size + 1];
const char* argument_pointers[runtime::max_arguments + 1];

// Ends the process with the return code (4Ch): IF ERRORLEVEL sees it.
[[noreturn]] void exit_with(int status) {
  const auto ax = static_cast<std::uint16_t>(0x4C00 | (status & 0xFF));
  asm volatile("int $0x21" : : "a"(ax));
  __builtin_unreachable();
}

}  // namespace

// Called once by _start. The tail is copied before anything can use the
// default transfer area, which shares its bytes.
extern "C" [[noreturn]] void start_program() {
  const auto* length = reinterpret_cast<const volatile std::uint8_t*>(tail_length_offset);
  const auto* tail = reinterpret_cast<const char*>(tail_offset);
  std::size_t size = *length;
  if (size > runtime::tail_size) size = runtime::tail_size;
  const std::size_t count = runtime::split_command_tail(
      {tail, size}, "TOMESCAN", argument_storage, {argument_pointers, runtime::max_arguments});
  argument_pointers[count] = nullptr;
  exit_with(main(static_cast<int>(count), const_cast<char**>(argument_pointers)));
}

asm(R"(
  .section .text.start, "ax"
  .globl _start
_start:
  cld
  movw 2, %ax
  movw %cs, %bx
  subw %bx, %ax
  cmpw $0x1000, %ax
  jae 2f
  shlw $4, %ax
  subw $2, %ax
  movw %ax, %sp
2:
  cmpw $__stack_floor, %sp
  jae 1f
  movw $0x4000, %ax
  movw $2, %bx
  movw $(no_memory_end - no_memory), %cx
  movw $no_memory, %dx
  int $0x21
  movw $0x4C01, %ax
  int $0x21
1:
  movw $__bss_start, %di
  movw $__bss_end, %cx
  subw %di, %cx
  xorb %al, %al
  rep stosb
  movzwl %sp, %esp
  calll start_program

  .section .rodata
no_memory:
  .ascii "tomescan: not enough memory\r\n"
no_memory_end:
)");
