// The program's handlers for the user-interrupt (INT 23h), critical-error
// (INT 24h) and Ctrl-Break (INT 1Bh) vectors. They run in plain real mode
// with any DS, so they reach the program's variables through CS (CS = DS in
// a .COM program).

        .code16
        .section .text.handlers, "ax"

// INT 24h: DOS could not finish a call because of a device error. No prompt:
// the code (low byte of DI) is kept for the file service, and the call fails.
// Where DOS allows "fail" (bit 3 of AH, DOS 3.1 and later), it is answered so;
// otherwise control goes straight back to the program with the carry set, as
// if the INT 21h call had failed there.
        .globl  WerbCriticalErrorHandler
WerbCriticalErrorHandler:
        movw    %di, %cs:CriticalErrorCode
        movb    $1, %cs:CriticalErrorSeen
        testb   $0x08, %ah
        jz      1f
        movb    $3, %al                 // fail the call
        iret
1:      addw    $6, %sp                 // DOS's own return address and flags
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        pushw   %bp
        movw    %sp, %bp
        orb     $1, 6(%bp)              // carry set in the caller's flags
        popw    %bp
        movw    $0x53, %ax              // "fail on INT 24h"
        iret

// INT 23h: DOS saw Ctrl-C while serving one of the program's calls. The
// program ends with 255; DOS has put the program's own stack back.
        .globl  WerbUserInterruptHandler
WerbUserInterruptHandler:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movzwl  %sp, %esp
        cld
        calll   WerbEndByUserInterrupt

// INT 1Bh: Ctrl-Break from the BIOS keyboard handler. While BreakChecking is
// off it is ignored (the BIOS still stores key word 0, read as character 3);
// while on, it goes on to the handler that was there before, which asks DOS
// to raise a user interrupt.
        .globl  WerbCtrlBreakHandler
WerbCtrlBreakHandler:
        cmpb    $0, %cs:BreakChecking
        jne     1f
        iret
1:      ljmp    *%cs:OldCtrlBreakVector

        .code16gcc

        .section .note.GNU-stack, "", @progbits
