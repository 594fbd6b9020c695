/* CIDFILTR.EXE: an MZ executable of the small model, written whole by this script.
 *
 * File:    the 32-byte MZ header, the code segment, the data segment's initialized part.
 * Memory:  PSP (256 bytes), the code segment (CS, offsets from 0), then a whole 64 KiB data
 *          segment (DS = SS = ES): a null guard, the constants and variables, the zeroed variables,
 *          the heap, and the stack at the top. No relocations: the start-up finds the data segment
 *          from CS.
 */
OUTPUT_FORMAT(binary)
ENTRY(start)

/* The deepest call chain of a run (the deletion of the old backup) takes about 3.1 KiB; the rest is
 * room for the hardware interrupts' handlers. */
stack_size = 0x1400;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__file_size % 512)                        /* bytes in the last page */
    SHORT((__file_size + 511) / 512)                /* pages of 512 bytes */
    SHORT(0)                                        /* relocations */
    SHORT(2)                                        /* header paragraphs */
    SHORT(__early_stack_paragraphs)                 /* least memory past the image */
    SHORT(0xFFFF)                                   /* most: all, until the start-up resizes */
    SHORT(__code_paragraphs)                        /* SS, from the start of the image */
    SHORT(__early_stack_top)                        /* SP */
    SHORT(0)                                        /* checksum, unused */
    SHORT(0)                                        /* IP */
    SHORT(0)                                        /* CS, from the start of the image */
    SHORT(0x1C)                                     /* where the relocation table would be */
    SHORT(0)                                        /* overlay number */
    LONG(0)
  }

  .text 0 : AT(32)
  {
    KEEP(*(.startup))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_paragraphs = SIZEOF(.text) / 16;

  .data 0 : AT(32 + SIZEOF(.text))
  {
    LONG(0) LONG(0) LONG(0) LONG(0)                 /* no object lies at the null pointer */
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }
  __file_size = 32 + SIZEOF(.text) + SIZEOF(.data);
  /* Until the start-up moves it to the top of the segment, the stack lies just past the image. */
  __early_stack_top = SIZEOF(.data) + 0x200;
  __early_stack_paragraphs = 0x200 / 16 + 1;

  .bss SIZEOF(.data) (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __heap_start = __bss_end;
  __heap_end = 0x10000 - stack_size;
  __stack_top = 0xFFFC;
  __memory_paragraphs = 16 + __code_paragraphs + 0x1000;

  /* Static constructors would need the start-up to run them; the program has none. */
  .init_array 0 (NOLOAD) : { *(.init_array*) *(.ctors*) }

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) }
}

ASSERT(SIZEOF(.text) <= 0x10000, "the code does not fit in one segment")
ASSERT(__bss_end <= __heap_end, "the variables leave no room for the heap")
/* Text storage takes blocks of 16,382 bytes (the longest text and its bookkeeping), each with the
 * heap's own 4 bytes: the heap holds three, as a line of the longest length needs, 1 KiB more at
 * least for the copy of the environment and the call log's line, and 1 KiB for the node's turn, its
 * folder and its lock (about 1,000 bytes). */
ASSERT(__heap_end - __heap_start >= 3 * 16388 + 2 * 1024,
       "the heap holds fewer than three blocks of text storage, the environment and the turn")
ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run by this start-up")
