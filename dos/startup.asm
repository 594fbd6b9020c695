; Start-up of CIDFILTR.EXE, the DOS interrupt gates the platform layer calls, the critical-error
; handler and the Ctrl-C handler.
;
; DOS loads the program with CS at its code and DS = ES = its PSP. The code segment holds the code
; alone; the data segment follows it and holds the constants, the variables, the heap and the
; stack, with SS = DS = ES, as the compiler's code expects.
;
; The start-up refuses, in this order and with no line end after the message: a DOS older than 2.0,
; a memory block that cannot grow to what the program needs, a processor older than the 80386.
; Everything up to the processor test is 8086 code, so that any PC can say why it is refused.

        cpu     8086
        bits    16

        extern  main
        extern  __code_paragraphs       ; the code segment's length in paragraphs
        extern  __memory_paragraphs     ; PSP, code and the whole data segment, in paragraphs
        extern  __bss_start, __bss_end, __stack_top

        global  start
        global  cid_psp_segment, cid_dos_major, cid_dos_minor, cid_device_error
        global  cid_dos_call, cid_bios_video_call, cid_far_copy
        global  cid_install_critical_error_handler
        global  cid_hold_break_keys, cid_restore_break_handler

; The marker the critical-error handler leaves when no device error was met.
NO_DEVICE_ERROR equ 0FFFFh

        section .startup progbits alloc exec

start:
        mov     ax, cs
        add     ax, __code_paragraphs
        mov     ds, ax                  ; DS: the data segment; ES still names the PSP
        mov     [cid_psp_segment], es
        mov     [cs:data_segment], ax

        ; 1. DOS 2.0 or later: AH=30h gives the major version in AL (0 on DOS 1).
        mov     ax, 3000h
        int     21h
        mov     [cid_dos_major], al
        mov     [cid_dos_minor], ah
        cmp     al, 2
        jae     .dos_ok
        mov     dx, no_dos2_message
        mov     ah, 09h
        int     21h
        ; DOS 1 ends a program through INT 20h with CS at the PSP: its first bytes hold one.
        push    word [cid_psp_segment]
        xor     ax, ax
        push    ax
        retf
.dos_ok:
        ; 2. The program's memory block grows, or shrinks, to the PSP, the code and a whole data
        ;    segment (AH=4Ah, ES = the PSP).
        mov     bx, __memory_paragraphs
        mov     ah, 4Ah
        int     21h
        jnc     .memory_ok
        mov     dx, too_big_message
        jmp     refuse
.memory_ok:
        ; 3. An 80386: on an 8086 or 80186 bits 12 to 15 of FLAGS are always set, on an 80286 in
        ;    real mode always clear; an 80386 lets them be set.
        pushf
        pop     ax
        and     ax, 0FFFh
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0F000h
        cmp     ax, 0F000h
        je      .no_386
        or      ax, 0F000h
        push    ax
        popf
        pushf
        pop     ax
        test    ax, 0F000h
        jnz     .is_386
.no_386:
        mov     dx, no_386_message
        jmp     refuse

        cpu     386
.is_386:
        ; The stack moves to the top of the data segment; the upper halves of the 32-bit registers
        ; the compiler's code uses start clear.
        mov     ax, ds
        mov     es, ax
        cli
        mov     ss, ax
        mov     esp, __stack_top
        sti
        xor     ebp, ebp
        mov     edi, __bss_start
        mov     ecx, __bss_end
        sub     ecx, edi
        xor     al, al
        cld
        rep     stosb                   ; zero the variables (16-bit DI, CX: the segment is 64 KiB)
        push    dword 0                 ; argv
        push    dword 0                 ; argc
        call    dword main
        mov     ax, 4C00h               ; main ends the process itself; this is a safeguard
        int     21h

        cpu     8086
; Writes the '$'-ended message at DS:DX on standard output and ends with status 0.
refuse:
        mov     ah, 09h
        int     21h
        mov     ax, 4C00h
        int     21h

        cpu     386
; void cid_install_critical_error_handler(void): INT 24h answers for the rest of the run (DOS puts
; the previous handler back from the PSP when the program ends).
cid_install_critical_error_handler:
        push    ds
        push    cs
        pop     ds
        mov     dx, critical_error_handler
        mov     ax, 2524h
        int     21h
        pop     ds
        o32 ret

; The critical-error handler: records the device error code (the low byte of DI), answers
; "ignore" (AL = 0) and never asks the user. It runs inside the DOS call that met the error.
critical_error_handler:
        push    ds
        push    di
        mov     ds, [cs:data_segment]
        and     di, 00FFh
        mov     [cid_device_error], di
        pop     di
        pop     ds
        mov     al, 0
        iret

; void cid_hold_break_keys(void): INT 23h answers Ctrl-C and Ctrl-Break until
; cid_restore_break_handler, which puts back the handler in place before.
cid_hold_break_keys:
        push    ebx
        push    es
        mov     ax, 3523h
        int     21h                     ; ES:BX: the handler in place
        mov     [previous_break_handler], bx
        mov     [previous_break_handler + 2], es
        pop     es
        pop     ebx
        push    ds
        push    cs
        pop     ds
        mov     dx, break_handler
        mov     ax, 2523h
        int     21h
        pop     ds
        o32 ret

; void cid_restore_break_handler(void): nothing when no handler was held.
cid_restore_break_handler:
        cmp     word [previous_break_handler + 2], 0
        je      .none
        push    ds
        lds     dx, [previous_break_handler]
        mov     ax, 2523h
        int     21h
        pop     ds
.none:
        o32 ret

; The Ctrl-C handler: it takes the key, and DOS goes on with the call it came in, all registers as
; they were, as a handler that returns with IRET asks.
break_handler:
        iret

; The registers of one interrupt call, as the platform layer lays them out (dos_services.h):
; ax, bx, cx, dx, si, di (16 bits each), then the carry flag (16 bits).
REG_AX  equ 0
REG_BX  equ 2
REG_CX  equ 4
REG_DX  equ 6
REG_SI  equ 8
REG_DI  equ 10
REG_CARRY equ 12

; void cid_dos_call(Registers*) and void cid_bios_video_call(Registers*): INT 21h and INT 10h with
; the registers given, which come back with what the call left in them. DS, ES, BP and the 32-bit
; registers the compiler keeps are saved, since some DOS functions (59h) do not keep DS or ES.
%macro INTERRUPT_GATE 2
%1:
        push    ebp
        push    ebx
        push    esi
        push    edi
        push    ds
        push    es
        mov     ebp, [esp + 4 + 20]     ; the argument, past the saved registers and the return
        push    ebp
        mov     ax, [bp + REG_AX]
        mov     bx, [bp + REG_BX]
        mov     cx, [bp + REG_CX]
        mov     dx, [bp + REG_DX]
        mov     si, [bp + REG_SI]
        mov     di, [bp + REG_DI]
        int     %2
        pop     ebp
        mov     [ss:bp + REG_AX], ax
        mov     [ss:bp + REG_BX], bx
        mov     [ss:bp + REG_CX], cx
        mov     [ss:bp + REG_DX], dx
        mov     [ss:bp + REG_SI], si
        mov     [ss:bp + REG_DI], di
        sbb     ax, ax
        and     ax, 1
        mov     [ss:bp + REG_CARRY], ax
        pop     es
        pop     ds
        pop     edi
        pop     esi
        pop     ebx
        pop     ebp
        o32 ret
%endmacro

INTERRUPT_GATE cid_dos_call, 21h
INTERRUPT_GATE cid_bios_video_call, 10h

; void cid_far_copy(unsigned segment, unsigned offset, void* to, unsigned count): copies bytes from
; memory outside the data segment (the PSP, the environment block) into it.
cid_far_copy:
        push    esi
        push    edi
        push    ds
        mov     ax, [esp + 4 + 10]      ; segment
        mov     si, [esp + 8 + 10]      ; offset
        mov     di, [esp + 12 + 10]     ; to
        mov     cx, [esp + 16 + 10]     ; count
        mov     ds, ax
        cld
        rep     movsb
        pop     ds
        pop     edi
        pop     esi
        o32 ret

; The handler finds the data segment here, in the code segment, whatever DS the caller had.
data_segment:   dw 0

        section .rodata
no_dos2_message:        db "No DOS 2.0+$"
too_big_message:        db "Program too big$"
no_386_message:         db "No 80386+$"

        section .data
cid_device_error:       dw NO_DEVICE_ERROR
cid_psp_segment:        dw 0
cid_dos_major:          db 0
cid_dos_minor:          db 0
previous_break_handler: dd 0
