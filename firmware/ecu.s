; DA660 test firmware.
;
; One source for every registered image. Assembled with
;   --defsym ENTRY=0x5000 or 0x4800   application entry, selects the layout
;   --defsym IMMO_OPTION=0x00 or 0x80 immobiliser on / off
;   --defsym PCN=n                    program control number
; The fixed code addresses of each layout (option byte, entry, main loop, storage
; initializer and its routines, boot jump, boot code, vectors) are given by the
; layout's linker script: every fixed piece has its own section, and the linker
; refuses sections that overlap. The layout's fixed RAM bytes are chosen below.
;
; What runs:
; - boot code at 0xF800: COP, stack, RAM cleared, then the boot jump at 0xF7A0;
; - application start-up, then the background loop, whose head is polled often;
; - a 1 ms output-compare tick (OC4) that samples the AD converter;
; - the SCI1 responder: one five-byte frame for each request byte, nothing else;
; - the immobiliser exchange on the same line;
; - the storage initializer: five routines that write the default content of the
;   external 512-byte storage over the SPI. It runs only when started on its own
;   (first power-on with an empty storage chip); the application never calls it.

        .include "constants.inc"

; ---------------------------------------------------------------------------
; MCU registers (only these are touched)

        .equ PORTA,    0x00
        .equ DDRA,     0x02
        .equ COPCTL,   0x3C
        .equ ARMCOP,   0x3F
        .equ TIOS,     0x40
        .equ CFORC,    0x41
        .equ TCNT,     0x44
        .equ TSCR1,    0x46
        .equ TCTL1,    0x48
        .equ TCTL2,    0x49
        .equ TIE,      0x4C
        .equ TSCR2,    0x4D
        .equ TFLG1,    0x4E
        .equ TC4,      0x58
        .equ ATDCTL2,  0x82
        .equ ATDCTL3,  0x83
        .equ ATDCTL4,  0x84
        .equ ATDCTL5,  0x85
        .equ ATDSTAT0, 0x86
        .equ ATDDR0,   0x90
        .equ SCI1BDH,  0xD0
        .equ SCI1BDL,  0xD1
        .equ SCI1CR1,  0xD2
        .equ SCI1CR2,  0xD3
        .equ SCI1SR1,  0xD4
        .equ SCI1DRL,  0xD7
        .equ SPI0CR1,  0xD8
        .equ SPI0SR,   0xDB
        .equ SPI0DR,   0xDD
        .equ PTS,      0xE8
        .equ PTP,      0xF0
        .equ DDRP,     0xF2

; Register values and bits

        .equ COPCTL_INIT,  0x07         ; COP period 2^24 oscillator ticks (about 0.52 s), no window
        .equ COP_ARM,      0x55
        .equ COP_RESTART,  0xAA

        .equ PA_RELAY,     0x04         ; PA2: fuel-injection relay, on while powered
        .equ PP_STORAGE,   0x08         ; PP3: storage chip select, active high
        .equ PS_STORAGE,   0x10         ; PS4: storage data out; 1 = ready

        .equ TSCR2_INIT,   0x05         ; TCNT = bus / 32: one tick every 2 us
        .equ TSCR1_INIT,   0x90         ; TEN | TFFCA (reading or writing a channel clears its flag)
        .equ TIOS_INIT,    0x58         ; output compares: PT3 coil, OC4 tick, PT6 injector
        .equ TCTL1_INIT,   0x30         ; PT6 set on compare; OC4 drives no pin
        .equ TCTL2_INIT,   0x80         ; PT3 cleared on compare
        .equ CFORC_PT6,    0x40         ; force PT6 high: injector closed
        .equ TIE_INIT,     0x10         ; OC4 interrupt
        .equ TICKS_PER_MS, 500

        .equ ATDCTL2_INIT, 0x80         ; powered up, no external trigger, no interrupt
        .equ ATDCTL3_INIT, 0x40         ; eight conversions per sequence
        .equ ATDCTL4_INIT, 0x05         ; 168 bus cycles per conversion
        .equ ATDCTL5_SEQ,  0x90         ; right-justified, channels 0..7, one sequence per write
        .equ ATD_SCF,      0x80
        .equ ADC_CHANNELS, 8
        .equ ADC_SUPPLY,   4
        .equ ADC_COOLANT,  6

        .equ SCI_DIVISOR,  64
        .equ SCI1CR2_IDLE, 0x2C         ; RIE | TE | RE
        .equ SCI_TIE,      0x80
        .equ SCI_RDRF,     0x20
        .equ SCI_TDRE,     0x80
        .equ SCI_OR,       0x08
        .equ SCI_FE,       0x02

        .equ SPI0CR1_INIT, 0x50         ; SPE | MSTR
        .equ SPI_SPTEF,    0x20
        .equ SPI_SPIF,     0x80

; Storage chip commands (two SPI bytes, first byte high)
        .equ STOR_WRITE,   0x0A         ; first byte of WRITE, plus address bit 8
        .equ STOR_EWEN_HI, 0x09
        .equ STOR_EWEN_LO, 0x80
        .equ STOR_EWDS_HI, 0x08
        .equ STOR_EWDS_LO, 0x00
        .equ STOR_HALF,    256

; Meter link
        .equ FRAME_SIZE,     5
        .equ REQ_POWER_ON,   254
        .equ REQ_AUTH_STATUS,  62
        .equ REQ_AUTH_STATUS2, 61
        .equ REQ_AUTH_OUTCOME, 63
        .equ REQ_CHALLENGE_MASK, 0xC0
        .equ REQ_CHALLENGE,  0x80
        .equ ENGINE_CODE,    0x00
        .equ SPEED_NO_COUNT, 255
        .equ COOLANT_OFFSET, 7
        .equ AUTH_CHALLENGES, 3

; ---------------------------------------------------------------------------
; RAM: 0x0800-0x0FFF. The stack sits at the top; the variables of the linker's
; .bss section start at 0x0800 (at most 0x80 bytes). The bytes below are at
; fixed addresses that tools read.

        .equ RAM_START,   0x0800
        .equ RAM_END,     0x1000
        .equ STACK_TOP,   0x1000

        .if ENTRY == 0x4800
        .equ SUPPLY_BYTE,    0x0BF0     ; high 8 bits of the sampled supply
        .equ AUTH_COMPLETE,  0x0D1F     ; bit 7: the immobiliser accepted the key
        .equ AUTH_INHIBIT,   0x0D21     ; bit 0: ignition and injection inhibited
        .else
        .equ SUPPLY_BYTE,    0x0BCE
        .equ AUTH_COMPLETE,  0x0D06
        .equ AUTH_INHIBIT,   0x0D08
        .endif
        .equ AUTH_COMPLETE_BIT, 0x80
        .equ AUTH_INHIBIT_BIT,  0x01

        .section .bss
tick_flag:      .skip 1                 ; set by the 1 ms tick, cleared by the background loop
ms_count:       .skip 2
adc_raw:        .skip 2*ADC_CHANNELS    ; last complete conversion sequence
coolant_code:   .skip 1
tx_left:        .skip 1                 ; reply bytes still to be written to SCI1
tx_ptr:         .skip 2
tx_buf:         .skip FRAME_SIZE
auth_phase:     .skip 1                 ; 1 once a status request (62) started an exchange
auth_index:     .skip 1                 ; challenges received
auth_mismatch:  .skip 1                 ; a challenge differed from the expected one
auth_result:    .skip 1                 ; frame byte of the decided outcome, 0 = open
auth_seed:      .skip 1
auth_expected:  .skip AUTH_CHALLENGES
auth_value:     .skip 4                 ; derived challenge value, big-endian
auth_shift:     .skip 4

; ---------------------------------------------------------------------------
; Fixed code

        .section .option,"a"
auth_option:
        .byte IMMO_OPTION               ; 0x00: immobiliser on; 0x80: off

        .section .entry,"ax"
app_entry:
        jmp     app_init

; Background loop. Its head is passed on every round, so it must never wait for
; anything but the next round; periodic work is started by the 1 ms tick.
        .section .main,"ax"
main_loop:
        ldaa    tick_flag
        beq     main_loop
        clr     tick_flag
        movb    #COP_ARM,ARMCOP         ; the COP is restarted only while the tick runs too
        movb    #COP_RESTART,ARMCOP
        bra     main_loop

; Storage initializer: writes the default content into an erased storage chip.
; Entered with interrupts masked; ends in its closing loop.
        .section .storage_init,"ax"
storage_initializer:
        jsr     storage_r1
        jsr     storage_r2
        jsr     storage_r3
        jsr     storage_r4
        jsr     storage_r5
        sei
storage_done:
        jmp     storage_done

; R1: COP first (it runs from reset with a period far shorter than the whole
; write), then chip select, SPI master, write enable.
storage_r1:
        movb    #COPCTL_INIT,COPCTL
        bclr    PTP,#PP_STORAGE
        bset    DDRP,#PP_STORAGE
        movb    #SPI0CR1_INIT,SPI0CR1
        ldaa    #STOR_EWEN_HI
        ldab    #STOR_EWEN_LO
        jsr     stor_command
        rts

; R2: cells 0..255 from the default table.
        .section .storage_r2,"ax"
storage_r2:
        ldx     #0
        ldy     #storage_default
1:      ldab    1,y+
        jsr     stor_write_byte
        inx
        cpx     #STOR_HALF
        bne     1b
        rts

; R3: cells 256..511.
        .section .storage_r3,"ax"
storage_r3:
        ldx     #STOR_HALF
        ldy     #storage_default+STOR_HALF
1:      ldab    1,y+
        jsr     stor_write_byte
        inx
        cpx     #STORAGE_SIZE
        bne     1b
        rts

; R4: the fault history starts empty.
        .section .storage_r4,"ax"
storage_r4:
        ldx     #STORAGE_HISTORY
1:      clrb
        jsr     stor_write_byte
        inx
        cpx     #STORAGE_HISTORY+STORAGE_HISTORY_SIZE
        bne     1b
        rts

; R5: write disable; the chip is left deselected.
        .section .storage_r5,"ax"
storage_r5:
        ldaa    #STOR_EWDS_HI
        ldab    #STOR_EWDS_LO
        jsr     stor_command
        rts

; ---------------------------------------------------------------------------
; Application start-up. Everything that the outside world expects right after
; power-on is set up here, before the background loop starts: relay on, AD
; sampling, SCI1 receiver, immobiliser state.

        .section .text,"ax"
app_init:
        lds     #STACK_TOP

        movb    #PA_RELAY,PORTA
        movb    #PA_RELAY,DDRA

        bclr    PTP,#PP_STORAGE
        bset    DDRP,#PP_STORAGE

        ; Timer: coil and injector outputs at rest (coil off, injector closed),
        ; then the 1 ms tick on OC4.
        movb    #TSCR2_INIT,TSCR2
        movb    #TIOS_INIT,TIOS
        movb    #TCTL1_INIT,TCTL1
        movb    #TCTL2_INIT,TCTL2
        movb    #CFORC_PT6,CFORC
        movb    #TSCR1_INIT,TSCR1
        ldd     TCNT
        addd    #TICKS_PER_MS
        std     TC4
        movb    #0xFF,TFLG1
        movb    #TIE_INIT,TIE

        ; AD converter: one sequence of eight channels per tick, the first now.
        movb    #ATDCTL2_INIT,ATDCTL2
        movb    #ATDCTL3_INIT,ATDCTL3
        movb    #ATDCTL4_INIT,ATDCTL4
        movb    #ATDCTL5_SEQ,ATDCTL5

        ; SCI1: the meter line, 8N1 at the meter's divisor.
        movb    #0,SCI1BDH
        movb    #SCI_DIVISOR,SCI1BDL
        movb    #0,SCI1CR1
        movb    #SCI1CR2_IDLE,SCI1CR2

        ; With the immobiliser on, nothing fires until the key is accepted.
        tst     auth_option
        bne     1f
        movb    #AUTH_INHIBIT_BIT,AUTH_INHIBIT
1:      cli
        jmp     main_loop

; ---------------------------------------------------------------------------
; 1 ms tick (OC4).

tick_isr:
        ldd     TC4
        addd    #TICKS_PER_MS
        std     TC4                     ; next tick; the write clears the flag
        jsr     adc_task
        movb    #1,tick_flag
        ldx     ms_count
        inx
        stx     ms_count
        rti

; Takes the results of the sequence started one tick ago and starts the next.
adc_task:
        brclr   ATDSTAT0,#ATD_SCF,2f
        movw    ATDDR0+0,adc_raw+0
        movw    ATDDR0+2,adc_raw+2
        movw    ATDDR0+4,adc_raw+4
        movw    ATDDR0+6,adc_raw+6
        movw    ATDDR0+8,adc_raw+8
        movw    ATDDR0+10,adc_raw+10
        movw    ATDDR0+12,adc_raw+12
        movw    ATDDR0+14,adc_raw+14
        ldd     adc_raw+2*ADC_SUPPLY    ; supply byte: the raw sample's high 8 bits, unfiltered
        lsrd
        lsrd
        stab    SUPPLY_BYTE
        ldd     adc_raw+2*ADC_COOLANT   ; coolant code: counts / 8 - 7, not below 0
        lsrd
        lsrd
        lsrd
        subd    #COOLANT_OFFSET
        bcc     1f
        clrb
1:      stab    coolant_code
2:      movb    #ATDCTL5_SEQ,ATDCTL5
        rts

; ---------------------------------------------------------------------------
; SCI1: one request byte in, one five-byte frame out. A request that arrives
; while a reply is still being written is dropped, so no request ever gets more
; than one frame and nothing is sent unasked.

sci1_isr:
        ldaa    SCI1SR1                 ; the flags read here may be cleared below
        bita    #SCI_RDRF|SCI_OR|SCI_FE
        beq     2f
        ldab    SCI1DRL                 ; status then data: clears RDRF, OR and FE
        bita    #SCI_FE
        bne     2f                      ; garbled byte
        bita    #SCI_RDRF
        beq     2f
        tst     tx_left
        bne     2f
        jsr     serve_request
        bset    SCI1CR2,#SCI_TIE
2:      brclr   SCI1CR2,#SCI_TIE,9f
        ldaa    SCI1SR1
        bita    #SCI_TDRE
        beq     9f
        ldx     tx_ptr
        ldab    1,x+
        stab    SCI1DRL
        stx     tx_ptr
        dec     tx_left
        bne     9f
        bclr    SCI1CR2,#SCI_TIE
9:      rti

; B = request byte; builds the reply in tx_buf and starts sending it.
serve_request:
        cmpb    #REQ_POWER_ON
        beq     req_power_on
        tst     auth_option
        bne     req_normal
        cmpb    #REQ_AUTH_STATUS
        beq     req_auth_status
        cmpb    #REQ_AUTH_STATUS2
        beq     req_auth_status2
        cmpb    #REQ_AUTH_OUTCOME
        beq     req_auth_outcome
        tba
        anda    #REQ_CHALLENGE_MASK
        cmpa    #REQ_CHALLENGE
        beq     req_auth_challenge
req_normal:
        clrb                            ; speed pulses since the previous reply
        bra     frame_normal
req_power_on:
        ldab    #SPEED_NO_COUNT
; Normal frame: engine code, B (speed pulses), status (lamp, fault), coolant code.
frame_normal:
        movb    #ENGINE_CODE,tx_buf
        stab    tx_buf+1
        clr     tx_buf+2
        movb    coolant_code,tx_buf+3
; Adds the checksum and starts the transmission.
frame_send:
        ldaa    tx_buf
        adda    tx_buf+1
        adda    tx_buf+2
        adda    tx_buf+3
        staa    tx_buf+4
        movw    #tx_buf,tx_ptr
        movb    #FRAME_SIZE,tx_left
        rts
; Frame of four equal bytes A.
frame_repeat:
        staa    tx_buf
        staa    tx_buf+1
        staa    tx_buf+2
        staa    tx_buf+3
        bra     frame_send

; 62: a new seed; the key side derives its challenges from bytes 0, 1 and 3.
req_auth_status:
        inc     auth_seed
        ldab    auth_seed
        clra
        addd    #AUTH_MULTIPLIER_BASE
        tfr     d,y
        ldd     TCNT
        std     tx_buf                  ; bytes 0 and 1
        emul                            ; Y:D = (byte0 * 256 + byte1) * (base + byte3)
        sty     auth_value
        std     auth_value+2
        ldaa    #AUTH_POSITION_0
        jsr     auth_field
        stab    auth_expected
        ldaa    #AUTH_POSITION_1
        jsr     auth_field
        stab    auth_expected+1
        ldaa    #AUTH_POSITION_2
        jsr     auth_field
        stab    auth_expected+2
        clr     auth_index
        clr     auth_mismatch
        clr     auth_result
        movb    #1,auth_phase
        movb    #AUTH_STATUS_62,tx_buf+2
        movb    auth_seed,tx_buf+3
        bra     frame_send

; 61: second status frame.
req_auth_status2:
        clr     tx_buf
        clr     tx_buf+1
        movb    #AUTH_STATUS_61,tx_buf+2
        clr     tx_buf+3
        bra     frame_send

; Challenge 0x80..0xBF: compared with the next expected one; always acknowledged,
; so the key side learns nothing before the outcome.
req_auth_challenge:
        ldaa    auth_phase
        beq     1f
        ldaa    auth_index
        cmpa    #AUTH_CHALLENGES
        bhs     1f
        inc     auth_index
        ldx     #auth_expected
        cmpb    a,x
        beq     2f
1:      movb    #1,auth_mismatch
2:      ldaa    #AUTH_ACK
        bra     frame_repeat

; 63: accepted after exactly the expected challenges; the outcome is repeated
; until the next 62.
req_auth_outcome:
        ldaa    auth_result
        bne     frame_repeat
        ldaa    auth_phase
        beq     1f
        ldaa    auth_index
        cmpa    #AUTH_CHALLENGES
        bne     1f
        tst     auth_mismatch
        bne     1f
        bclr    AUTH_INHIBIT,#AUTH_INHIBIT_BIT
        bset    AUTH_COMPLETE,#AUTH_COMPLETE_BIT
        ldaa    #AUTH_ACCEPT
        bra     2f
1:      ldaa    #AUTH_REFUSE
2:      staa    auth_result
        bra     frame_repeat

; A = bit position; returns B = 0x80 | the six bits of auth_value from there.
auth_field:
        movw    auth_value,auth_shift
        movw    auth_value+2,auth_shift+2
        tsta
        beq     2f
1:      lsr     auth_shift
        ror     auth_shift+1
        ror     auth_shift+2
        ror     auth_shift+3
        dbne    a,1b
2:      ldab    auth_shift+3
        andb    #0x3F
        orab    #REQ_CHALLENGE
        rts

; ---------------------------------------------------------------------------
; External storage over the SPI (Microwire chip, 512 x 8, select = PP3 high).

; A = byte out; returns A = byte in. B is used.
spi_xfer:
1:      ldab    SPI0SR                  ; SPTEF must be read set before a write
        bitb    #SPI_SPTEF
        beq     1b
        staa    SPI0DR
2:      ldab    SPI0SR
        bitb    #SPI_SPIF
        beq     2b
        ldaa    SPI0DR                  ; clears SPIF
        rts

; Waits until the chip has finished a write: selected, its data output reads 1
; when ready.
stor_wait_ready:
        bset    PTP,#PP_STORAGE
1:      ldab    PTS
        bitb    #PS_STORAGE
        beq     1b
        bclr    PTP,#PP_STORAGE
        rts

; A:B = two-byte command without data (write enable / disable).
stor_command:
        pshb
        jsr     stor_wait_ready
        bset    PTP,#PP_STORAGE
        jsr     spi_xfer
        pula
        jsr     spi_xfer
        bclr    PTP,#PP_STORAGE
        rts

; Writes B into cell X (0..511). X and Y are kept. The chip writes when it is
; deselected and is busy for a while afterwards; the next command waits for it.
stor_write_byte:
        pshb
        jsr     stor_wait_ready
        bset    PTP,#PP_STORAGE
        tfr     x,d
        anda    #0x01
        oraa    #STOR_WRITE
        pshb
        jsr     spi_xfer                ; command, high byte with address bit 8
        pula
        jsr     spi_xfer                ; address bits 7..0
        pula
        jsr     spi_xfer                ; data
        bclr    PTP,#PP_STORAGE
        movb    #COP_ARM,ARMCOP
        movb    #COP_RESTART,ARMCOP
        rts

; ---------------------------------------------------------------------------
; Constant data

        .section .rodata,"a"
storage_default:
        STORAGE_DEFAULT_TABLE
program_control_number:
        .byte   PCN

; ---------------------------------------------------------------------------
; Boot

        .section .boot_entry,"ax"
boot_jump:
        jmp     app_entry

        .section .boot,"ax"
reset:
        movb    #COPCTL_INIT,COPCTL     ; first of all: the COP runs from reset with an 8 ms period
        lds     #STACK_TOP
        ldx     #RAM_START
1:      clr     1,x+
        cpx     #RAM_END
        bne     1b
        jmp     boot_jump

; Unexpected trap or software interrupt: mask everything and let the COP reset
; the controller.
fatal:
        sei
1:      bra     1b

isr_spurious:
        rti

; Flash protection and security bytes: nothing protected, unsecured.
        .section .flash_config,"a"
        .byte   0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF,0xFF ; 0xFF00: backdoor key
        .byte   0xFF,0xFF,0xFF,0xFF                     ; 0xFF08: reserved
        .byte   0xFF                                    ; 0xFF0C: protection, block 1
        .byte   0xFF                                    ; 0xFF0D: protection, block 0
        .byte   0xFF                                    ; 0xFF0E: reserved
        .byte   0xFE                                    ; 0xFF0F: security: unsecured

; Vectors 0xFF80-0xFFFF
        .section .vectors,"a"
        .rept   42                      ; 0xFF80-0xFFD2
        .word   isr_spurious
        .endr
        .word   sci1_isr                ; 0xFFD4 SCI1
        .rept   8                       ; 0xFFD6-0xFFE4
        .word   isr_spurious
        .endr
        .word   tick_isr                ; 0xFFE6 timer channel 4
        .rept   7                       ; 0xFFE8-0xFFF4
        .word   isr_spurious
        .endr
        .word   fatal                   ; 0xFFF6 SWI
        .word   fatal                   ; 0xFFF8 unimplemented opcode trap
        .word   reset                   ; 0xFFFA COP failure
        .word   reset                   ; 0xFFFC clock monitor failure
        .word   reset                   ; 0xFFFE reset
