// CTRLBRK.COM: a resident test helper that plays a user pressing Ctrl-Break
// again and again, and DOS with its break checking on for all calls
// (BREAK=ON), for as long as DOS runs:
// - its INT 1Bh handler notes a Ctrl-Break, as DOS's own does; a program
//   that takes INT 1Bh over finds it as the vector before its own;
// - at the first INT 21h call after a Ctrl-Break was noted, it raises INT
//   23h before the call is served, as DOS does when it finds one noted;
// - while another program holds INT 1Bh and the BIOS keyboard buffer has
//   stayed empty for a few timer ticks, it presses Ctrl-Break as the BIOS
//   keyboard handler does: INT 1Bh through the vector, then key word 0000h
//   into the buffer.
// So a program whose INT 1Bh handler passes the Ctrl-Break on ends by user
// interrupt at its next DOS call; one that keeps it reads key word 0000h.

        .code16
        .section .start, "ax"
        .globl  _start
_start:
        jmp     install

noted:  .byte   0
ticks:  .byte   0
old21:  .long   0
old1c:  .long   0

break1b:
        movb    $1, %cs:noted
        iret

hook21:
        cmpb    $0, %cs:noted
        je      1f
        movb    $0, %cs:noted
        int     $0x23
1:      ljmp    *%cs:old21

// INT 1Ch, 18.2 times a second.
tick:
        pushw   %ax
        pushw   %bx
        pushw   %ds
        xorw    %ax, %ax
        movw    %ax, %ds
        movw    %cs, %ax
        cmpw    %ax, 0x6E               // INT 1Bh still ours: no program holds it
        je      idle
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    0x1C, %bx               // tail
        cmpw    0x1A, %bx               // head
        jne     idle
        incb    %cs:ticks
        cmpb    $3, %cs:ticks
        jb      done
        movb    $0, %cs:ticks
        int     $0x1B
        movw    $0x0000, (%bx)          // the BIOS stores Ctrl-Break as key word 0
        addw    $2, %bx
        cmpw    0x82, %bx               // end of the buffer
        jb      1f
        movw    0x80, %bx               // start of the buffer
1:      movw    %bx, 0x1C
        jmp     done
idle:   movb    $0, %cs:ticks
done:   popw    %ds
        popw    %bx
        popw    %ax
        ljmp    *%cs:old1c
resident_end:

install:
        movw    $0x3521, %ax
        int     $0x21
        movw    %bx, old21
        movw    %es, old21+2
        movw    $0x351C, %ax
        int     $0x21
        movw    %bx, old1c
        movw    %es, old1c+2
        pushw   %ds
        popw    %es
        movw    $0x251B, %ax
        movw    $break1b, %dx
        int     $0x21
        movw    $0x2521, %ax
        movw    $hook21, %dx
        int     $0x21
        movw    $0x251C, %ax
        movw    $tick, %dx
        int     $0x21
        movw    $((resident_end - _start + 0x100 + 15) / 16), %dx
        movw    $0x3100, %ax            // stay resident
        int     $0x21

        .section .note.GNU-stack, "", @progbits
