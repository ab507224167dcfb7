/* A tiny-model .COM: one segment, the file's first byte loaded at 100h and
   run there. Code, constants and data follow in the file; the zeroed data
   does not, and the start-up clears it. Whatever asks for start-up code of
   its own (constructors, unwind tables) is refused or dropped. */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : { KEEP(*(.text.start)) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(COMMON)
    __bss_end = .;
  }
  .init_array : { *(.init_array .init_array.*) *(.ctors .ctors.*) }
  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) }
}
ASSERT(SIZEOF(.init_array) == 0, "no static constructors: the start-up runs none")
/* The stack takes the rest of the segment, up to its top at FFFEh; the
   start-up refuses to run with less than 4 KiB of it. */
__stack_floor = __bss_end + 0x1000;
ASSERT(__bss_end <= 0xC000, "code and data leave less than 16 KiB of stack")
