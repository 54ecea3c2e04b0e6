/* The benchmark loop at 0x4000. */
MEMORY { all (rwx) : ORIGIN = 0, LENGTH = 0x10000 }
SECTIONS { .text 0x4000 : { *(.text) } > all }
