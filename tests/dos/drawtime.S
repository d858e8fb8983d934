// DRAWTIME.COM: a resident timing helper. It sets timer channel 0 to rate
// generator mode (the same 18.2 ticks a second, but a count that runs down by
// one per timer clock) and watches INT 10h: from each "refresh off" (AX=1201h
// BL=36h) to the next "refresh on" (AX=1200h BL=36h) it measures the time in
// timer clocks (1,193,182 a second) and adds it to the 32-bit counter of that
// picture in the BIOS's inter-application area 0040:00F0h (four pictures).
// STATE.COM writes the area out.

        .code16
        .section .start, "ax"
        .globl  _start
_start:
        jmp     install

old10:  .long   0
start:  .long   0
slot:   .word   0xF0

// EAX := BIOS ticks * 65536 - timer count, read with interrupts off.
now:
        pushf
        cli
        pushw   %ds
        pushl   %ebx
        movw    $0x40, %ax
        movw    %ax, %ds
        xorb    %al, %al
        outb    %al, $0x43              // latch channel 0
        inb     $0x40, %al
        movb    %al, %bl
        inb     $0x40, %al
        movb    %al, %bh                // BX: the count
        movw    0x6C, %ax               // ticks, low word
        pushw   %ax
        movb    $0x0A, %al
        outb    %al, $0x20              // read the 8259A's request register
        inb     $0x20, %al
        testb   $1, %al
        popw    %ax
        jz      1f
        testw   $0x8000, %bx            // a tick is due since the count wrapped
        jz      1f
        incw    %ax
1:      shll    $16, %eax
        movzwl  %bx, %ebx
        subl    %ebx, %eax
        popl    %ebx
        popw    %ds
        popf
        ret

hook10:
        cmpb    $0x36, %bl
        jne     chain
        cmpw    $0x1201, %ax
        je      off
        cmpw    $0x1200, %ax
        jne     chain
        pushl   %eax
        pushw   %bx
        pushw   %ds
        call    now
        subl    %cs:start, %eax
        movw    $0x40, %bx
        movw    %bx, %ds
        movw    %cs:slot, %bx
        cmpw    $0x100, %bx
        jae     2f
        addl    %eax, (%bx)
        addw    $4, %cs:slot
2:      popw    %ds
        popw    %bx
        popl    %eax
        jmp     chain
off:    pushl   %eax
        call    now
        movl    %eax, %cs:start
        popl    %eax
chain:  ljmp    *%cs:old10
resident_end:

install:
        movb    $0x34, %al              // channel 0, both bytes, mode 2
        outb    %al, $0x43
        xorb    %al, %al
        outb    %al, $0x40
        outb    %al, $0x40
        pushw   %ds
        movw    $0x40, %ax
        movw    %ax, %ds
        movw    $0xF0, %bx
3:      movl    $0, (%bx)
        addw    $4, %bx
        cmpw    $0x100, %bx
        jb      3b
        popw    %ds
        movw    $0x3510, %ax
        int     $0x21
        movw    %bx, old10
        movw    %es, old10+2
        pushw   %ds
        popw    %es
        movw    $0x2510, %ax
        movw    $hook10, %dx
        int     $0x21
        movw    $((resident_end - _start + 0x100 + 15) / 16), %dx
        movw    $0x3100, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
