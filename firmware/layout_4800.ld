/* Layout of the images whose application entry is 0x4800. Every fixed piece of
   code has its own output section at its fixed address; a piece that grows
   into the next one fails the link. */
OUTPUT_FORMAT("elf32-m68hc12")
OUTPUT_ARCH(m68hc12)

SECTIONS
{
  /* Marks the start of the flash window, so that the raw binary always
     begins at 0x1800. */
  .erased 0x1800 : { BYTE(0xFF) }

  .option        0x4619 : { *(.option) }        /* immobiliser option byte */
  .entry         0x4800 : { *(.entry) }         /* application entry */
  .main          0x4BC5 : { *(.main) }          /* background loop head */
  .storage_init  0x5019 : { *(.storage_init) }  /* storage initializer, then R1 */
  .storage_r2    0x5114 : { *(.storage_r2) }
  .storage_r3    0x5309 : { *(.storage_r3) }
  .storage_r4    0x5454 : { *(.storage_r4) }
  .storage_r5    0x5481 : { *(.storage_r5) }
  .text               : { *(.text) }
  .rodata             : { *(.rodata) }

  .boot_entry    0xF7A0 : { *(.boot_entry) }    /* jump to the application entry */
  .boot          0xF800 : { *(.boot) }          /* reset entry */
  .flash_config  0xFF00 : { *(.flash_config) }  /* protection and security bytes */
  .vectors       0xFF80 : { *(.vectors) }

  .bss 0x0800 (NOLOAD) : { *(.bss) }
  ASSERT(SIZEOF(.bss) <= 0x80, "RAM variables overflow 0x0800-0x087F")
  .ram2 0x0900 (NOLOAD) : { *(.ram2) }
  ASSERT(SIZEOF(.ram2) <= 0x100, "RAM variables overflow 0x0900-0x09FF")

  /DISCARD/ : { *(.comment) *(.note*) }
}
