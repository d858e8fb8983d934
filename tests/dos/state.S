// STATE.COM: appends one line to STATE.TXT with what a program may leave
// behind: "1B=SSSS:OOOO 21=XX MODE=XX ROWS=XX IAC=...", the INT 1Bh vector,
// the 8259A's interrupt mask register, the BIOS video mode, the rows of the
// screen less one (0040:0084h) and the 16 bytes of the inter-application
// area 0040:00F0h, in hex.

        .code16
        .section .start, "ax"
        .globl  _start
_start:
        movw    $0x351B, %ax
        int     $0x21                   // ES:BX
        movw    %es, %ax
        pushw   %ds
        popw    %es
        movw    $(line + 3), %di
        call    hexword
        movw    %bx, %ax
        movw    $(line + 8), %di
        call    hexword
        inb     $0x21, %al
        movw    $(line + 16), %di
        call    hexbyte
        movb    $0x0F, %ah
        int     $0x10
        movw    $(line + 24), %di
        call    hexbyte
        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        movb    0x84, %al
        movw    $(line + 32), %di
        call    hexbyte
        movw    $(line + 39), %di
        movw    $0xF0, %si
        movw    $16, %cx
2:      lodsb
        call    hexbyte
        loop    2b
        popw    %ds
        movw    $0x3D01, %ax            // open for writing
        movw    $name, %dx
        int     $0x21
        jnc     1f
        movw    $0x3C00, %ax            // or create
        xorw    %cx, %cx
        int     $0x21
        jc      fail
1:      movw    %ax, %bx
        movw    $0x4202, %ax            // to the end
        xorw    %cx, %cx
        xorw    %dx, %dx
        int     $0x21
        movw    $0x4000, %ax
        movw    $(line_end - line), %cx
        movw    $line, %dx
        int     $0x21
        movb    $0x3E, %ah
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
fail:   movw    $0x4C01, %ax
        int     $0x21

// AX as four hex digits at ES:DI.
hexword:
        pushw   %ax
        movb    %ah, %al
        call    hexbyte
        popw    %ax
// AL as two hex digits at ES:DI.
hexbyte:
        pushw   %ax
        shrb    $4, %al
        call    hexdigit
        popw    %ax
        andb    $0x0F, %al
hexdigit:
        addb    $'0', %al
        cmpb    $'9', %al
        jbe     1f
        addb    $('A' - '9' - 1), %al
1:      stosb
        ret

name:   .asciz  "STATE.TXT"
line:   .ascii  "1B=SSSS:OOOO 21=XX MODE=XX ROWS=XX IAC=00000000000000000000000000000000\r\n"
line_end:

        .section .note.GNU-stack, "", @progbits
