; The DA660 benchmark loop, run from the flash window in the manner of the
; firmware's main loop: the COP switched off by its first write, the timer
; counting at bus/16, then RAM counters, a poll of the timer's flags and
; counter, a subroutine call and branches, for ever.
        .text
start:  movb    #0x00, 0x003C           ; COPCTL: COP off
        lds     #0x0F00
        movb    #0x04, 0x004D           ; TSCR2: prescaler 16
        movb    #0x80, 0x0046           ; TSCR1: timer on
        ldx     #0x0800
loop:   ldd     0x0044                  ; TCNT
        std     0,x
        ldaa    0x004E                  ; TFLG1
        anda    #0x02
        beq     no_edge
        movb    #0x02, 0x004E           ; clear the capture flag
no_edge:
        inc     2,x
        ldaa    2,x
        cmpa    #0x40
        blo     same
        clr     2,x
        jsr     tally
same:   ldy     4,x
        iny
        sty     4,x
        bra     loop

tally:  ldd     6,x
        addd    #1
        std     6,x
        rts
