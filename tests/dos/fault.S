// FAULT.COM VV FF AA NN: a resident test helper that makes DOS report a
// fault at the NNth INT 21h call with function AH=FF (all hex bytes):
//   VV=23: a user interrupt, as DOS raises it when it sees Ctrl-C as a call
//          starts (INT 23h before the call is served);
//   VV=24: a critical error, drive not ready (code 02h), with AH=AA for the
//          INT 24h handler (bit 3: "fail" allowed, bit 4 "retry", bit 5
//          "ignore"). The stack holds what DOS puts there: the caller's
//          registers and its INT 21h return address. The handler's answer
//          in AL is honoured as DOS honours it: 3 "fail" fails the call with
//          carry set and AX=53h; 0 "ignore" lets the call return as done,
//          carry clear and nothing transferred (AX=0); 1 "retry" makes the
//          call again, which now succeeds; 2 "abort" ends the program
//          through INT 23h. An answer that AH does not allow is taken as
//          DOS takes it: ignore or retry as fail, fail as abort.
// It acts once and passes every other call on to DOS.

        .code16
        .section .start, "ax"
        .globl  _start
_start:
        jmp     install

vector: .byte   0x23
func:   .byte   0x3D
ah24:   .byte   0x08
count:  .byte   1
answer: .byte   0
old21:  .long   0

hook21:
        cmpb    %cs:func, %ah
        jne     chain
        cmpb    $0, %cs:count
        je      chain
        decb    %cs:count
        jnz     chain
        cmpb    $0x23, %cs:vector
        jne     critical
        int     $0x23
        jmp     chain
critical:
        pushw   %es
        pushw   %ds
        pushw   %bp
        pushw   %di
        pushw   %si
        pushw   %dx
        pushw   %cx
        pushw   %bx
        pushw   %ax
        movb    %cs:ah24, %ah
        movw    $0x0002, %di
        int     $0x24
        movb    %al, %cs:answer
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        cmpb    $0, %cs:answer
        je      ignore
        cmpb    $1, %cs:answer
        je      retry
        cmpb    $2, %cs:answer
        je      abort
fail:   testb   $0x08, %cs:ah24
        jz      abort
        movw    $0x53, %ax
        pushw   %bp
        movw    %sp, %bp
        orb     $1, 6(%bp)              // carry set in the caller's flags
        popw    %bp
        iret
ignore: testb   $0x20, %cs:ah24
        jz      fail
        xorw    %ax, %ax
        pushw   %bp
        movw    %sp, %bp
        andb    $0xFE, 6(%bp)           // carry clear in the caller's flags
        popw    %bp
        iret
retry:  testb   $0x10, %cs:ah24
        jz      fail
        jmp     chain
abort:  int     $0x23
chain:
        ljmp    *%cs:old21
resident_end:

// One hex byte from DS:SI (spaces before it skipped) into AL; carry on error.
hexbyte:
        lodsb
        cmpb    $' ', %al
        je      hexbyte
        call    nibble
        jc      1f
        movb    %al, %ah
        lodsb
        call    nibble
        jc      1f
        shlb    $4, %ah
        orb     %ah, %al
        clc
1:      ret
nibble:
        cmpb    $'0', %al
        jb      2f
        cmpb    $'9', %al
        jbe     3f
        orb     $0x20, %al
        cmpb    $'a', %al
        jb      2f
        cmpb    $'f', %al
        ja      2f
        subb    $('a' - 10), %al
        clc
        ret
3:      subb    $'0', %al
        clc
        ret
2:      stc
        ret

install:
        movw    $0x81, %si
        call    hexbyte
        jc      bad
        movb    %al, vector
        call    hexbyte
        jc      bad
        movb    %al, func
        call    hexbyte
        jc      bad
        movb    %al, ah24
        call    hexbyte
        jc      bad
        movb    %al, count
        movw    $0x3521, %ax
        int     $0x21
        movw    %bx, old21
        movw    %es, old21+2
        pushw   %ds
        popw    %es
        movw    $0x2521, %ax
        movw    $hook21, %dx
        int     $0x21
        movw    $((resident_end - _start + 0x100 + 15) / 16), %dx
        movw    $0x3100, %ax
        int     $0x21
bad:    movw    $0x4C01, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
