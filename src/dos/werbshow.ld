/* A .COM program: one segment, the image loaded at offset 100h, code first
   (the start-up at the very start), then read-only data, the init array and
   data. .bss follows the image and is cleared by the start-up code; the stack
   is what DOS leaves above it, up to the top of the segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.ctors .dtors) }

  /* Leave at least 8 KB of the segment for the stack. */
  ASSERT(__bss_end <= 0xE000, "the program and its data leave too little room for the stack")
}
