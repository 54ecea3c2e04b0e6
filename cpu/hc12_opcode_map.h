// The HC12 opcode map: one line per opcode that has its own setup.
//
//   X(op, text, length, cycle_code)
//
// op          two upper-case hex digits, no 0x: hc12_op_##op / hc12_op18_##op name
//             the handler, 0x##op is the byte
// text        the disassembler format text of the row
// length      the row length: bytes of the instruction, or -N for an indexed form
//             whose postbyte is byte N (the postbyte's extension bytes and the
//             page byte of an indexed CALL come on top)
// cycle_code  a plain count, or three 4-bit counts for cycle classes 0/1/2
//             (0x643 is 3/4/6)
//
// Bytes missing from a list have no setup: on page 0 (0x00, 0x04, 0x18, 0x3C,
// 0x3E) they keep the invalid-instruction default, on page 0x18 the trap
// default ("TRAP $xx", length 2, 11 cycles). Lengths of page 0x18 count the
// prefix byte. The rows of 0x0C-0x0F carry -4, which the length rule never
// reads: it measures those bit instructions itself.
#pragma once

// clang-format off
#define HC12_PAGE0(X) \
  X(01, "MEM",              1,  5)     \
  X(02, "INY",              1,  1)     \
  X(03, "DEY",              1,  1)     \
  X(05, "JMP %p",          -2,  0x643) \
  X(06, "JMP %e",           3,  4)     \
  X(07, "BSR %r",           2,  4)     \
  X(08, "INX",              1,  1)     \
  X(09, "DEX",              1,  1)     \
  X(0A, "RTC",              1,  7)     \
  X(0B, "RTI",              1,  8)     \
  X(0C, "BSET %p,%b",      -4,  4)     \
  X(0D, "BCLR %p,%b",      -4,  4)     \
  X(0E, "BRSET %p,%b,%r",  -4,  5)     \
  X(0F, "BRCLR %p,%b,%r",  -4,  5)     \
  X(10, "ANDCC %b",         2,  1)     \
  X(11, "EDIV",             1,  11)    \
  X(12, "MUL",              1,  1)     \
  X(13, "EMUL",             1,  3)     \
  X(14, "ORCC %b",          2,  1)     \
  X(15, "JSR %p",          -2,  0x764) \
  X(16, "JSR %e",           3,  4)     \
  X(17, "JSR %d",           2,  4)     \
  X(19, "LEAY %p",         -2,  0x532) \
  X(1A, "LEAX %p",         -2,  0x532) \
  X(1B, "LEAS %p",         -2,  0x532) \
  X(1C, "BSET %e,%b",       4,  4)     \
  X(1D, "BCLR %e,%b",       4,  4)     \
  X(1E, "BRSET %e,%b,%r",   5,  5)     \
  X(1F, "BRCLR %e,%b,%r",   5,  5)     \
  X(20, "BRA %r",           2,  1)     \
  X(21, "BRN %r",           2,  1)     \
  X(22, "BHI %r",           2,  1)     \
  X(23, "BLS %r",           2,  1)     \
  X(24, "BCC %r",           2,  1)     \
  X(25, "BCS %r",           2,  1)     \
  X(26, "BNE %r",           2,  1)     \
  X(27, "BEQ %r",           2,  1)     \
  X(28, "BVC %r",           2,  1)     \
  X(29, "BVS %r",           2,  1)     \
  X(2A, "BPL %r",           2,  1)     \
  X(2B, "BMI %r",           2,  1)     \
  X(2C, "BGE %r",           2,  1)     \
  X(2D, "BLT %r",           2,  1)     \
  X(2E, "BGT %r",           2,  1)     \
  X(2F, "BLE %r",           2,  1)     \
  X(30, "PULX",             1,  3)     \
  X(31, "PULY",             1,  3)     \
  X(32, "PULA",             1,  3)     \
  X(33, "PULB",             1,  3)     \
  X(34, "PSHX",             1,  2)     \
  X(35, "PSHY",             1,  2)     \
  X(36, "PSHA",             1,  2)     \
  X(37, "PSHB",             1,  2)     \
  X(38, "PULC",             1,  3)     \
  X(39, "PSHC",             1,  2)     \
  X(3A, "PULD",             1,  3)     \
  X(3B, "PSHD",             1,  2)     \
  X(3D, "RTS",              1,  5)     \
  X(3F, "SWI",              1,  9)     \
  X(40, "NEGA",             1,  1)     \
  X(41, "COMA",             1,  1)     \
  X(42, "INCA",             1,  1)     \
  X(43, "DECA",             1,  1)     \
  X(44, "LSRA",             1,  1)     \
  X(45, "ROLA",             1,  1)     \
  X(46, "RORA",             1,  1)     \
  X(47, "ASRA",             1,  1)     \
  X(48, "ASLA",             1,  1)     \
  X(49, "LSRD",             1,  1)     \
  X(4A, "CALL 'ep'",        4,  7)     \
  X(4B, "CALL 'ip'",       -2,  0xA98) \
  X(4C, "BSET %d,%b",       3,  4)     \
  X(4D, "BCLR %d,%b",       3,  4)     \
  X(4E, "BRSET %d,%b,%r",   4,  5)     \
  X(4F, "BRCLR %d,%b,%r",   4,  5)     \
  X(50, "NEGB",             1,  1)     \
  X(51, "COMB",             1,  1)     \
  X(52, "INCB",             1,  1)     \
  X(53, "DECB",             1,  1)     \
  X(54, "LSRB",             1,  1)     \
  X(55, "ROLB",             1,  1)     \
  X(56, "RORB",             1,  1)     \
  X(57, "ASRB",             1,  1)     \
  X(58, "ASLB",             1,  1)     \
  X(59, "LSLD",             1,  1)     \
  X(5A, "STAA %d",          2,  2)     \
  X(5B, "STAB %d",          2,  2)     \
  X(5C, "STD %d",           2,  2)     \
  X(5D, "STY %d",           2,  2)     \
  X(5E, "STX %d",           2,  2)     \
  X(5F, "STS %d",           2,  2)     \
  X(60, "NEG %p",          -2,  0x643) \
  X(61, "COM %p",          -2,  0x643) \
  X(62, "INC %p",          -2,  0x643) \
  X(63, "DEC %p",          -2,  0x643) \
  X(64, "LSR %p",          -2,  0x643) \
  X(65, "ROL %p",          -2,  0x643) \
  X(66, "ROR %p",          -2,  0x643) \
  X(67, "ASR %p",          -2,  0x643) \
  X(68, "ASL %p",          -2,  0x643) \
  X(69, "CLR %p",          -2,  0x532) \
  X(6A, "STAA %p",         -2,  0x532) \
  X(6B, "STAB %p",         -2,  0x532) \
  X(6C, "STD %p",          -2,  0x532) \
  X(6D, "STY %p",          -2,  0x532) \
  X(6E, "STX %p",          -2,  0x532) \
  X(6F, "STS %p",          -2,  0x532) \
  X(70, "NEG %e",           3,  3)     \
  X(71, "COM %e",           3,  3)     \
  X(72, "INC %e",           3,  3)     \
  X(73, "DEC %e",           3,  3)     \
  X(74, "LSR %e",           3,  3)     \
  X(75, "ROL %e",           3,  3)     \
  X(76, "ROR %e",           3,  3)     \
  X(77, "ASR %e",           3,  3)     \
  X(78, "ASL %e",           3,  3)     \
  X(79, "CLR %e",           3,  3)     \
  X(7A, "STAA %e",          3,  3)     \
  X(7B, "STAB %e",          3,  3)     \
  X(7C, "STD %e",           3,  3)     \
  X(7D, "STY %e",           3,  3)     \
  X(7E, "STX %e",           3,  3)     \
  X(7F, "STS %e",           3,  3)     \
  X(80, "SUBA %b",          2,  1)     \
  X(81, "CMPA %b",          2,  1)     \
  X(82, "SBCA %b",          2,  1)     \
  X(83, "SUBD %B",          3,  2)     \
  X(84, "ANDA %b",          2,  1)     \
  X(85, "BITA %b",          2,  1)     \
  X(86, "LDAA %b",          2,  1)     \
  X(87, "CLRA",             1,  1)     \
  X(88, "EORA %b",          2,  1)     \
  X(89, "ADCA %b",          2,  1)     \
  X(8A, "ORAA %b",          2,  1)     \
  X(8B, "ADDA %b",          2,  1)     \
  X(8C, "CPD %B",           3,  2)     \
  X(8D, "CPY %B",           3,  2)     \
  X(8E, "CPX %B",           3,  2)     \
  X(8F, "CPS %B",           3,  2)     \
  X(90, "SUBA %d",          2,  3)     \
  X(91, "CMPA %d",          2,  3)     \
  X(92, "SBCA %d",          2,  3)     \
  X(93, "SUBD %D",          2,  3)     \
  X(94, "ANDA %d",          2,  3)     \
  X(95, "BITA %d",          2,  3)     \
  X(96, "LDAA %d",          2,  3)     \
  X(97, "TSTA",             1,  1)     \
  X(98, "EORA %d",          2,  3)     \
  X(99, "ADCA %d",          2,  3)     \
  X(9A, "ORAA %d",          2,  3)     \
  X(9B, "ADDA %d",          2,  3)     \
  X(9C, "CPD %D",           2,  3)     \
  X(9D, "CPY %D",           2,  3)     \
  X(9E, "CPX %D",           2,  3)     \
  X(9F, "CPS %D",           2,  3)     \
  X(A0, "SUBA %p",         -2,  0x643) \
  X(A1, "CMPA %p",         -2,  0x643) \
  X(A2, "SBCA %p",         -2,  0x643) \
  X(A3, "SUBD %p",         -2,  0x643) \
  X(A4, "ANDA %p",         -2,  0x643) \
  X(A5, "BITA %p",         -2,  0x643) \
  X(A6, "LDAA %p",         -2,  0x643) \
  X(A7, "NOP",              1,  1)     \
  X(A8, "EORA %p",         -2,  0x643) \
  X(A9, "ADCA %p",         -2,  0x643) \
  X(AA, "ORAA %p",         -2,  0x643) \
  X(AB, "ADDA %p",         -2,  0x643) \
  X(AC, "CPD %p",          -2,  0x643) \
  X(AD, "CPY %p",          -2,  0x643) \
  X(AE, "CPX %p",          -2,  0x643) \
  X(AF, "CPS %p",          -2,  0x643) \
  X(B0, "SUBA %e",          3,  3)     \
  X(B1, "CMPA %e",          3,  3)     \
  X(B2, "SBCA %e",          3,  3)     \
  X(B3, "SUBD %E",          3,  3)     \
  X(B4, "ANDA %e",          3,  3)     \
  X(B5, "BITA %e",          3,  3)     \
  X(B6, "LDAA %e",          3,  3)     \
  X(B7, "%T",               2,  1)     \
  X(B8, "EORA %e",          3,  3)     \
  X(B9, "ADCA %e",          3,  3)     \
  X(BA, "ORAA %e",          3,  3)     \
  X(BB, "ADDA %e",          3,  3)     \
  X(BC, "CPD %E",           3,  3)     \
  X(BD, "CPY %E",           3,  3)     \
  X(BE, "CPX %E",           3,  3)     \
  X(BF, "CPS %E",           3,  3)     \
  X(C0, "SUBB %b",          2,  1)     \
  X(C1, "CMPB %b",          2,  1)     \
  X(C2, "SBCB %b",          2,  1)     \
  X(C3, "ADDD %B",          3,  2)     \
  X(C4, "ANDB %b",          2,  1)     \
  X(C5, "BITB %b",          2,  1)     \
  X(C6, "LDAB %b",          2,  1)     \
  X(C7, "CLRB",             1,  1)     \
  X(C8, "EORB %b",          2,  1)     \
  X(C9, "ADCB %b",          2,  1)     \
  X(CA, "ORAB %b",          2,  1)     \
  X(CB, "ADDB %b",          2,  1)     \
  X(CC, "LDD %B",           3,  2)     \
  X(CD, "LDY %B",           3,  2)     \
  X(CE, "LDX %B",           3,  2)     \
  X(CF, "LDS %B",           3,  2)     \
  X(D0, "SUBB %d",          2,  3)     \
  X(D1, "CMPB %d",          2,  3)     \
  X(D2, "SBCB %d",          2,  3)     \
  X(D3, "ADDD %D",          2,  3)     \
  X(D4, "ANDB %d",          2,  3)     \
  X(D5, "BITB %d",          2,  3)     \
  X(D6, "LDAB %d",          2,  3)     \
  X(D7, "TSTB",             1,  1)     \
  X(D8, "EORB %d",          2,  3)     \
  X(D9, "ADCB %d",          2,  3)     \
  X(DA, "ORAB %d",          2,  3)     \
  X(DB, "ADDB %d",          2,  3)     \
  X(DC, "LDD %D",           2,  3)     \
  X(DD, "LDY %D",           2,  3)     \
  X(DE, "LDX %D",           2,  3)     \
  X(DF, "LDS %D",           2,  3)     \
  X(E0, "SUBB %p",         -2,  0x643) \
  X(E1, "CMPB %p",         -2,  0x643) \
  X(E2, "SBCB %p",         -2,  0x643) \
  X(E3, "ADDD %p",         -2,  0x643) \
  X(E4, "ANDB %p",         -2,  0x643) \
  X(E5, "BITB %p",         -2,  0x643) \
  X(E6, "LDAB %p",         -2,  0x643) \
  X(E7, "TST %p",          -2,  0x532) \
  X(E8, "EORB %p",         -2,  0x643) \
  X(E9, "ADCB %p",         -2,  0x643) \
  X(EA, "ORAB %p",         -2,  0x643) \
  X(EB, "ADDB %p",         -2,  0x643) \
  X(EC, "LDD %p",          -2,  0x643) \
  X(ED, "LDY %p",          -2,  0x643) \
  X(EE, "LDX %p",          -2,  0x643) \
  X(EF, "LDS %p",          -2,  0x643) \
  X(F0, "SUBB %e",          3,  3)     \
  X(F1, "CMPB %e",          3,  3)     \
  X(F2, "SBCB %e",          3,  3)     \
  X(F3, "ADDD %E",          3,  3)     \
  X(F4, "ANDB %e",          3,  3)     \
  X(F5, "BITB %e",          3,  3)     \
  X(F6, "LDAB %e",          3,  3)     \
  X(F7, "TST %e",           3,  3)     \
  X(F8, "EORB %e",          3,  3)     \
  X(F9, "ADCB %e",          3,  3)     \
  X(FA, "ORAB %e",          3,  3)     \
  X(FB, "ADDB %e",          3,  3)     \
  X(FC, "LDD %E",           3,  3)     \
  X(FD, "LDY %E",           3,  3)     \
  X(FE, "LDX %E",           3,  3)     \
  X(FF, "LDS %E",           3,  3)

// Every row here sits behind the 0x18 prefix, so an indexed row carries -3: prefix, opcode, then
// the postbyte as byte 3. EMAXD with a 16-bit offset postbyte such as 0xE2 therefore measures 3 +
// 2 = 5 bytes, and its 0x764 means 4, 6 or 7 cycles for classes 0, 1 and 2. Positive lengths are
// returned as they stand, without looking at a postbyte, and this includes the moves with indexed
// operands. The case of the quoted word goes with the operand size: 'IMID' is a word move of 5
// bytes, 'imid' a byte move of 4, one immediate byte less.
#define HC12_PAGE18(X) \
  X(00, "MOVW 'IMID'",      5,  4)     \
  X(01, "MOVW 'EXID'",      5,  5)     \
  X(02, "MOVW 'IDID'",      4,  5)     \
  X(03, "MOVW 'IMEX'",      6,  5)     \
  X(04, "MOVW 'EXEX'",      6,  6)     \
  X(05, "MOVW 'IDEX'",      5,  5)     \
  X(06, "ABA",              2,  2)     \
  X(07, "DAA",              2,  3)     \
  X(08, "MOVB 'imid'",      4,  4)     \
  X(09, "MOVB 'exid'",      5,  5)     \
  X(0A, "MOVB 'idid'",      4,  5)     \
  X(0B, "MOVB 'imex'",      5,  4)     \
  X(0C, "MOVB 'exex'",      6,  6)     \
  X(0D, "MOVB 'idex'",      5,  5)     \
  X(0E, "TAB",              2,  2)     \
  X(0F, "TBA",              2,  2)     \
  X(10, "IDIV",             2,  12)    \
  X(11, "FDIV",             2,  12)    \
  X(12, "EMACS 'em'",       4,  13)    \
  X(13, "EMULS",            2,  3)     \
  X(14, "EDIVS",            2,  12)    \
  X(15, "IDIVS",            2,  12)    \
  X(16, "SBA",              2,  2)     \
  X(17, "CBA",              2,  2)     \
  X(18, "MAXA %p",         -3,  0x764) \
  X(19, "MINA %p",         -3,  0x764) \
  X(1A, "EMAXD %P",        -3,  0x764) \
  X(1B, "EMIND %P",        -3,  0x764) \
  X(1C, "MAXM %p",         -3,  0x764) \
  X(1D, "MINM %p",         -3,  0x764) \
  X(20, "LBRA %R",          4,  1)     \
  X(21, "LBRN %R",          4,  1)     \
  X(22, "LBHI %R",          4,  1)     \
  X(23, "LBLS %R",          4,  1)     \
  X(24, "LBCC %R",          4,  1)     \
  X(25, "LBCS %R",          4,  1)     \
  X(26, "LBNE %R",          4,  1)     \
  X(27, "LBEQ %R",          4,  1)     \
  X(28, "LBVC %R",          4,  1)     \
  X(29, "LBVS %R",          4,  1)     \
  X(2A, "LBPL %R",          4,  1)     \
  X(2B, "LBMI %R",          4,  1)     \
  X(2C, "LBGE %R",          4,  1)     \
  X(2D, "LBLT %R",          4,  1)     \
  X(2E, "LBGT %R",          4,  1)     \
  X(2F, "LBLE %R",          4,  1)     \
  X(3A, "REV",              2,  3)     \
  X(3D, "TBL %p",          -3,  6)     \
  X(3F, "ETBL %P",         -3,  10)
// clang-format on
