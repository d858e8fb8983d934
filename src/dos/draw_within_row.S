// WerbDrawWithinRow: the show's drawing loop for the run bytes that do not
// close a row, on real hardware.
//
//   const uint8_t* WerbDrawWithinRow(SpanDecoder* d, const uint8_t* p,
//                                    const uint8_t* end)
//
// Decodes the bytes from p on exactly as DecodeRunByte does with FillSpan as
// its sink, and stops before the first byte that would close a row (Column
// at PictureWidth or more) or at end; returns where it stopped. Each span is
// drawn here with FillSpan's accesses in FillSpan's order (graphics.cpp,
// fill_span.hpp): Set/Reset; the Bit Mask for the first byte; for a span in
// one byte the Bit Mask for both ends and a read and a write of the byte;
// otherwise a read and a write of the first byte, Bit Mask FFh, the whole
// bytes written in ascending order (the value 0), and, unless the span ends
// with its last byte, the Bit Mask for the last byte and a read and a write
// of it. Rows from 819 on, where a span can pass the end of display memory,
// are left to the caller: nothing is decoded there, so no byte written here
// can lie past it (row 818 ends at offset 65,519, and spans reach at most
// 15 pixels past the row; x1 is at most 639, so the span's first byte lies
// within its row).
//
// The decoder's fields (decoder.hpp, checked in decoder_layout.cpp):
// PictureWidth +0, Column +2, Row +4, SpanStart +6, SpanColour +8,
// NewColour +9, RunLength +10.
//
// Registers in the loop: ESI the next byte, EAX the byte, EBX Column, EDI
// SpanStart, ECX SpanColour, EBP the byte turned (NewColour in BP), DX port
// 3CEh, FS A000h.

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
        rorl    $4, %ebp                // BP: NewColour; bits 28-31: RunLength - 1
        cmpw    %bp, %cx
        jne     5f
        andl    $15, %eax               // the same colour: the pending span grows
        leal    1(%ebx,%eax), %ebx
        cmpl    End, %esi
        jb      1b
        jmp     3f

// A colour change: the pending span (SpanStart to Column - 1) is given out
// unless its colour is 0, with FillSpan's accesses in FillSpan's order.
5:      testl   %ecx, %ecx
        jz      2f
        imull   $0x100, %ecx, %eax      // index 00h, the colour in the high byte
        outw    %ax, %dx                // Set/Reset := SpanColour
        movl    %edi, %eax
        andl    $7, %eax                // SpanStart's pixel in its byte
        leal    (%ebx,%eax), %ecx
        subl    %edi, %ecx              // CX: Column less the start of SpanStart's byte
        movw    LeftMaskWords(,%eax,2), %ax
        outw    %ax, %dx                // Bit Mask := SpanStart to the end of its byte
        cmpl    $8, %ecx
        jae     6f
        andw    RightMaskWords(,%ecx,2), %ax
        outw    %ax, %dx                // one byte: Bit Mask := SpanStart to Column - 1
        movl    %edi, %ecx
        shrl    $3, %ecx
        addl    RowOffset, %ecx
        movb    %fs:(%ecx), %al         // read-modify-write of the byte
        movb    %al, %fs:(%ecx)
2:      movl    %ebx, %edi              // SpanStart := Column
        movzwl  %bp, %ecx               // SpanColour := NewColour
        movl    %ebp, %eax
        shrl    $28, %eax
        leal    1(%ebx,%eax), %ebx      // Column += RunLength
        cmpl    End, %esi
        jb      1b
        jmp     3f

// More than one byte: the first byte read-modify-written under the left
// mask, the whole bytes written under FFh, and the last byte under the right
// mask unless the span ends with its byte. CX holds 8 x (bytes to the last
// byte) + the pixels of the last byte.
6:      pushl   %edi
        shrl    $3, %edi
        addl    RowOffset, %edi         // the span's first byte
        movb    %fs:(%edi), %al
        movb    %al, %fs:(%edi)
        movw    $0xFF08, %ax
        outw    %ax, %dx                // Bit Mask := FFh
        pushl   %ecx
        shrl    $3, %ecx
        decl    %ecx                    // the whole bytes
        incl    %edi
        pushw   %es
        movw    %fs, %ax
        movw    %ax, %es
        xorl    %eax, %eax
        rep stosb                       // DI ends on the last byte
        popw    %es
        popl    %ecx
        andl    $7, %ecx
        jz      7f
        movw    RightMaskWords(,%ecx,2), %ax
        outw    %ax, %dx                // Bit Mask := the pixels of the last byte
        movb    %fs:(%edi), %al
        movb    %al, %fs:(%edi)
7:      popl    %edi
        jmp     2b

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
