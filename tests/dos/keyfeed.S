// KEYFEED.COM KEYWORD: a resident test helper that types one BIOS key word
// (four hex digits, scan code then character: 011B is Esc, 3920 Space) into
// the BIOS keyboard buffer whenever the buffer has been empty for a few
// timer ticks, for as long as DOS runs. It lets a show run unattended.

        .code16
        .section .start, "ax"
        .globl  _start
_start:
        jmp     install

key:    .word   0x3920
ticks:  .byte   0
old1c:  .long   0

// INT 1Ch, 18.2 times a second.
tick:
        pushw   %ax
        pushw   %bx
        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    0x1C, %bx               // tail
        cmpw    0x1A, %bx               // head
        jne     busy
        incb    %cs:ticks
        cmpb    $3, %cs:ticks
        jb      done
        movb    $0, %cs:ticks
        movw    %cs:key, %ax
        movw    %ax, (%bx)
        addw    $2, %bx
        cmpw    0x82, %bx               // end of the buffer
        jb      1f
        movw    0x80, %bx               // start of the buffer
1:      movw    %bx, 0x1C
        jmp     done
busy:   movb    $0, %cs:ticks
done:   popw    %ds
        popw    %bx
        popw    %ax
        ljmp    *%cs:old1c
resident_end:

install:
        movw    $0x81, %si              // the command tail
        xorw    %dx, %dx
        movw    $4, %cx
skip:   lodsb
        cmpb    $' ', %al
        je      skip
digit:  cmpb    $'0', %al
        jb      bad
        cmpb    $'9', %al
        jbe     dec
        orb     $0x20, %al
        cmpb    $'a', %al
        jb      bad
        cmpb    $'f', %al
        ja      bad
        subb    $('a' - 10), %al
        jmp     add
dec:    subb    $'0', %al
add:    shlw    $4, %dx
        orb     %al, %dl
        lodsb
        loop    digit
        movw    %dx, key
        movw    $0x351C, %ax
        int     $0x21
        movw    %bx, old1c
        movw    %es, old1c+2
        pushw   %ds
        popw    %es
        movw    $0x251C, %ax
        movw    $tick, %dx
        int     $0x21
        movw    $((resident_end - _start + 0x100 + 15) / 16), %dx
        movw    $0x3100, %ax            // stay resident
        int     $0x21
bad:    movw    $0x4C01, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
