// WerbDrawWithinRow: the show's drawing loop for the run bytes that do not
// close a row, on real hardware.
//
//   const uint8_t* WerbDrawWithinRow(SpanDecoder* d, const uint8_t* p,
//                                    const uint8_t* end)
//
// Decodes the bytes from p on exactly as DecodeRunByte does with FillSpan as
// its sink, and stops before the first byte that would close a row (Column
// at PictureWidth or more) or at end; returns where it stopped. A span that
// lies in one byte is drawn here with FillSpan's accesses for that case
// (Set/Reset, the Bit Mask for its first pixel, the Bit Mask for both ends,
// then a read and a write of the byte); a longer span is handed to FillSpan
// itself. Rows from 819 on, where a span can pass the end of display memory,
// are left to the caller: nothing is decoded there.
//
// The decoder's fields (decoder.hpp, checked in decoder_layout.cpp):
// PictureWidth +0, Column +2, Row +4, SpanStart +6, SpanColour +8,
// NewColour +9, RunLength +10.
//
// Registers in the loop: ESI the next byte, EAX the byte, EBX Column, EDI
// SpanStart, ECX SpanColour, EBP NewColour, DX port 3CEh, FS A000h.

        .code16gcc
        .section .text.draw_within_row, "ax"
        .globl  WerbDrawWithinRow
WerbDrawWithinRow:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        cld
        movl    20(%esp), %eax          // d
        movl    24(%esp), %esi          // p
        movl    %eax, Fields
        movl    28(%esp), %ecx
        movl    %ecx, End
        cmpw    $818, 4(%eax)           // Row: rows from 819 on are the caller's
        ja      4f
        movzwl  4(%eax), %ecx
        leal    (%ecx,%ecx,4), %ecx
        shll    $4, %ecx                // 80 x Row
        movl    %ecx, RowOffset
        movw    0(%eax), %cx
        movw    %cx, Width
        movzwl  2(%eax), %ebx
        movzwl  6(%eax), %edi
        movzbl  8(%eax), %ecx
        movw    $0xA000, %ax
        movw    %ax, %fs
        movl    $0x3CE, %edx
        xorl    %eax, %eax
        cmpl    End, %esi
        jae     3f

// One byte: the row end is the caller's; otherwise NewColour and RunLength.
1:      cmpw    Width, %bx
        jae     3f
        lodsb
        movl    %eax, %ebp
        shrl    $4, %ebp
        cmpl    %ebp, %ecx
        jne     5f
        andl    $15, %eax               // the same colour: the pending span grows
        leal    1(%ebx,%eax), %ebx
        cmpl    End, %esi
        jb      1b
        jmp     3f

// A colour change: the pending span (SpanStart to Column - 1) is given out
// unless its colour is 0.
5:      testl   %ecx, %ecx
        jz      2f
        pushl   %eax
        movl    %edi, %eax
        xorl    %ebx, %eax
        cmpl    $8, %eax
        jae     6f                      // more than one byte: FillSpan
        movb    %cl, %ah
        movb    $0x00, %al
        outw    %ax, %dx                // Set/Reset := colour
        movl    %edi, %eax
        andl    $7, %eax
        movw    LeftMaskWords(,%eax,2), %ax
        outw    %ax, %dx                // Bit Mask := SpanStart to the end of its byte
        movl    %ebx, %ecx
        andl    $7, %ecx
        andw    RightMaskWords(,%ecx,2), %ax
        outw    %ax, %dx                // Bit Mask := that AND the pixels before Column
        movl    %edi, %ecx
        shrl    $3, %ecx
        addl    RowOffset, %ecx
        movb    %fs:(%ecx), %al         // read-modify-write of the byte
        movb    %al, %fs:(%ecx)
7:      popl    %eax
2:      movl    %ebx, %edi              // SpanStart := Column
        movl    %ebp, %ecx              // SpanColour := NewColour
        andl    $15, %eax
        leal    1(%ebx,%eax), %ebx      // Column += RunLength
        cmpl    End, %esi
        jb      1b
        jmp     3f

6:      pushl   %ecx                    // FillSpan(SpanStart, Column - 1, Row, SpanColour)
        movl    Fields, %eax
        movzwl  4(%eax), %eax
        pushl   %eax
        leal    -1(%ebx), %eax
        pushl   %eax
        pushl   %edi
        calll   _Z8FillSpanttth
        addl    $16, %esp
        movw    $0xA000, %ax
        movw    %ax, %fs
        movl    $0x3CE, %edx
        jmp     7b

// Back into the fields; NewColour and RunLength are those of the last byte
// decoded, if any.
3:      movl    Fields, %eax
        movw    %bx, 2(%eax)
        movw    %di, 6(%eax)
        movb    %cl, 8(%eax)
        cmpl    24(%esp), %esi
        je      4f
        movzbl  -1(%esi), %ecx
        movl    %ecx, %edx
        shrl    $4, %edx
        movb    %dl, 9(%eax)
        andl    $15, %ecx
        incl    %ecx
        movw    %cx, 10(%eax)
4:      movl    %esi, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .rodata.draw_within_row, "a"
        .balign 2
// The words for port 3CEh that set the Bit Mask (index 08h, the mask in the
// high byte), as FillSpan writes them: the pixels from k to the end of a
// byte, and the r most significant pixels.
LeftMaskWords:
        .word   0xFF08, 0x7F08, 0x3F08, 0x1F08, 0x0F08, 0x0708, 0x0308, 0x0108
RightMaskWords:
        .word   0x0008, 0x8008, 0xC008, 0xE008, 0xF008, 0xF808, 0xFC08, 0xFE08

        .section .bss.draw_within_row, "aw", @nobits
        .balign 4
Fields:    .skip 4
End:       .skip 4
RowOffset: .skip 4
Width:     .skip 2

        .section .note.GNU-stack, "", @progbits
