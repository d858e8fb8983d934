// GFXMODE.COM: graphics mode 13h (320 x 200, 256 colours), for starting a
// program in a graphics mode.

        .code16
        .section .start, "ax"
        .globl  _start
_start:
        movw    $0x0013, %ax
        int     $0x10
        movw    $0x4C00, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
