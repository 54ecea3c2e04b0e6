; DA660 test firmware.
;
; One source for every registered image. Assembled with
;   --defsym ENTRY=0x5000 or 0x4800   application entry, selects the layout
;   --defsym IMMO_OPTION=0x00 or 0x80 immobiliser on / off
;   --defsym PCN=n                    program control number
; The fixed code addresses of each layout (option byte, entry, main loop, storage
; initializer and its routines, boot jump, boot code, vectors) are given by the
; layout's linker script: every fixed piece has its own section, and the linker
; refuses sections that overlap. The layout's fixed RAM bytes are chosen in
; src/ram.inc.
;
; What runs:
; - boot code at 0xF800: COP, stack, RAM cleared, then the boot jump at 0xF7A0;
; - application start-up, then the background loop, whose head is polled often;
; - a 1 ms output-compare tick (OC4) that samples the AD converter;
; - the crank wheel on PT1: synchronisation on the missing tooth, one spark
;   (PT3) and one injection (PT6) per revolution;
; - the SCI1 responder: one five-byte frame for each request byte, nothing else;
; - the immobiliser exchange on the same line;
; - the storage initializer: five routines that write the default content of the
;   external 512-byte storage over the SPI. It runs only when started on its own
;   (first power-on with an empty storage chip); the application never calls it;
; - sensor faults with their stored history, and the diagnostic menu with the
;   history erase and the coil test.

        .include "constants.inc"
        .include "src/registers.inc"
        .include "src/protocol.inc"
        .include "src/ram.inc"

        .include "src/startup.inc"
        .include "src/tick.inc"
        .include "src/crank.inc"
        .include "src/meter.inc"
        .include "src/immobiliser.inc"
        .include "src/diagnostic.inc"
        .include "src/faults.inc"
        .include "src/storage.inc"
        .include "src/boot.inc"
