/* A small-model DOS executable (MZ image) from the 16-bit objects.
 *
 * Code has a segment of its own at the start of the image (CS = the load
 * segment, IP = real_entry). Data follows on the next paragraph in a second
 * segment, the one DS and SS name: constants, initialised data, the zeroed
 * data, the near heap and the stack, in that order, so that every near
 * pointer, the stack's included, is an offset into the same segment. The
 * image needs no relocations: the loader's SS is the data segment, and the
 * start-up code takes DS and ES from it.
 *
 * Link to ELF (--gc-sections works there, not with a binary output format),
 * then objcopy -O binary. Each program sets its own sizes:
 *   --defsym REAL_HEAP_SIZE=bytes   the near heap (0: none)
 *   --defsym REAL_STACK_SIZE=bytes  the stack
 * The two segments overlap in the ELF address space, which needs
 * --no-check-sections.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(real_entry)

/* The header: 28 bytes of fields, padded to two paragraphs. */
HEADER_SIZE = 32;
STACK_RECORD_MARK = 0x4B53;   /* "SK" */

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                              /* "MZ" */
        SHORT(real_file_size % 512)                /* bytes in the last page */
        SHORT((real_file_size + 511) / 512)        /* pages of 512 bytes */
        SHORT(0)                                   /* relocations */
        SHORT(HEADER_SIZE / 16)                    /* header paragraphs */
        SHORT(real_extra_paragraphs)               /* least memory beyond the image */
        SHORT(real_extra_paragraphs)               /* most: no more, the far heap has the rest */
        SHORT(real_data_paragraph)                 /* SS, from the image start */
        SHORT(real_stack_top)                      /* SP */
        SHORT(0)                                   /* checksum */
        SHORT(real_entry)                          /* IP */
        SHORT(0)                                   /* CS, from the image start */
        SHORT(28)                                  /* relocation table offset */
        SHORT(0)                                   /* overlay */
        LONG(0)
    }

    /* The stack record comes first at CS:0, where no function can be: a
     * null code pointer names no code, and a parent that started the
     * program finds the stack there after it ended (the test launcher
     * measures the stack's high-water mark from it). */
    .text 0 : AT(HEADER_SIZE)
    {
        SHORT(STACK_RECORD_MARK)
        SHORT(real_data_paragraph)
        SHORT(real_stack_bottom)
        SHORT(real_stack_top)
        KEEP(*(.text.real_entry))
        *(.text .text.*)
    }
    real_data_paragraph = (SIZEOF(.text) + 15) / 16;

    /* Offset 0 of the data segment holds no object: a null pointer points
     * at 16 zero bytes. */
    .data 0 : AT(HEADER_SIZE + real_data_paragraph * 16)
    {
        LONG(0) LONG(0) LONG(0) LONG(0)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(2);
    }
    real_file_size = HEADER_SIZE + real_data_paragraph * 16 + SIZEOF(.data);

    .bss (NOLOAD) :
    {
        real_bss_start = .;
        *(.bss .bss.*)
        . = ALIGN(16);
        real_bss_end = .;
    }

    real_heap_start = real_bss_end;
    real_heap_end = real_heap_start + REAL_HEAP_SIZE;
    real_stack_bottom = real_heap_end;
    real_stack_top = real_stack_bottom + REAL_STACK_SIZE;
    /* Counted from the paragraphs the image fills, so that what DOS gives
     * (image and extra) is exactly the block the start-up keeps. */
    real_extra_paragraphs = (real_stack_top + 15) / 16 - (SIZEOF(.data) + 15) / 16;

    /* What the linker makes for position-independent or dynamic code, which
     * a program of its own segments never has: it must stay empty. */
    .dynamic_leftovers (NOLOAD) :
    {
        *(.got .got.* .igot.* .plt .plt.* .iplt .rel.* .rela.*)
    }

    /* Debugging information stays in the ELF file, for objdump and gdb. */
    .debug_info 0 : { *(.debug_info) }
    .debug_abbrev 0 : { *(.debug_abbrev) }
    .debug_line 0 : { *(.debug_line) }
    .debug_line_str 0 : { *(.debug_line_str) }
    .debug_str 0 : { *(.debug_str) }
    .debug_str_offsets 0 : { *(.debug_str_offsets) }
    .debug_addr 0 : { *(.debug_addr) }
    .debug_aranges 0 : { *(.debug_aranges) }
    .debug_ranges 0 : { *(.debug_ranges) }
    .debug_rnglists 0 : { *(.debug_rnglists) }
    .debug_loc 0 : { *(.debug_loc) }
    .debug_loclists 0 : { *(.debug_loclists) }
    .debug_frame 0 : { *(.debug_frame) }
    .debug_macro 0 : { *(.debug_macro) }

    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame.*) }
}
ASSERT(SIZEOF(.dynamic_leftovers) == 0, "position-independent or dynamic code is in the program")

/* Where an executable stops holding its stack and buffers, the build stops. */
ASSERT(SIZEOF(.text) <= 0x10000, "the code no longer fits its 64 KB segment")
ASSERT(real_stack_top <= 0xFFF0, "data, near heap and stack no longer fit their 64 KB segment")
ASSERT(REAL_STACK_SIZE % 16 == 0 && REAL_HEAP_SIZE % 16 == 0, "heap and stack must be whole paragraphs")
