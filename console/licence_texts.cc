// The licence's conditions and its warranty sections, assembled in from
// the text files beside this one; each ends with a zero byte.
#include "console/licence_texts.h"

asm(".section .rodata\n"
    ".global licence_copying_text\n"
    "licence_copying_text:\n"
    ".incbin \"" LICENCE_TEXT_DIR "/licence_copying.txt\"\n"
    ".byte 0\n"
    ".global licence_warranty_text\n"
    "licence_warranty_text:\n"
    ".incbin \"" LICENCE_TEXT_DIR "/licence_warranty.txt\"\n"
    ".byte 0\n"
    ".previous\n");
