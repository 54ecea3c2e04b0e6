; The benchmark loop: straight-line NOPs closed by a counted loop and a
; branch back, so the step runs one-byte, loop-primitive and branch forms.
        .text
start:
loop:   nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        nop
        dbne    x, loop
        bra     loop
