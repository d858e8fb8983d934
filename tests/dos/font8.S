// FONT8.COM: text mode 3 with the 8 x 8 ROM font, 50 rows on a VGA (INT 10h
// AX=1112h), for starting a program in a text mode of more than 25 rows.

        .code16
        .section .start, "ax"
        .globl  _start
_start:
        movw    $0x0003, %ax
        int     $0x10
        movw    $0x1112, %ax
        xorb    %bl, %bl
        int     $0x10
        movw    $0x4C00, %ax
        int     $0x21

        .section .note.GNU-stack, "", @progbits
