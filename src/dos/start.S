// Start-up of a .COM program built from 32-bit code run in real mode: DOS
// loads the image at offset 100h with CS = DS = ES = SS and SP near the top
// of the segment. Clears .bss (every program variable starts at zero), runs
// the constructors of the init array, and enters the show.

        .code16gcc
        .section .start, "ax"
        .globl  _start
_start:
        cld
        movzwl  %sp, %esp               // the high word of ESP takes part in addressing
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movl    $__init_array_start, %esi
1:      cmpl    $__init_array_end, %esi
        jae     2f
        calll   *(%esi)
        addl    $4, %esi
        jmp     1b
2:      calll   WerbDosMain
        movw    $0x4CFF, %ax            // not reached: WerbDosMain never returns
        int     $0x21

        .section .note.GNU-stack, "", @progbits
