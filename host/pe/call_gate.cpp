// call_gate.cpp: host_call_misaligned, the gate every call into a Windows
// module's code goes through (module_call.h).
//
// It copies the arguments below a stack pointer that is 4 bytes past a
// 16-byte boundary, calls, and then restores the stack from its frame
// pointer, so callees that pop their arguments (stdcall: the DLL entry
// point, TLS callbacks) and those that do not (cdecl) both return cleanly.
// EBX, ESI, EDI and EBP are preserved by the callee under both conventions.
//
// Its frame, at the call (addresses grow upward):
//
//   ebp+16   count          the gate's own arguments (cdecl)
//   ebp+12   arguments
//   ebp+8    function              <- CFA: the caller's esp before its call
//   ebp+4    return address into the caller
//   ebp      the caller's ebp      <- ebp
//   ebp-4    the caller's esi
//   ebp-8    the caller's edi
//            unused, down to the boundary
//   esp+4i   argument i, copied    <- esp = 16n + 4
//
// The CFI directives describe this frame, so a debugger (or a sanitizer's
// report) unwinds from the module's code through the gate into the host.
#include "pe/call_gate.h"

// uint32_t host_call_misaligned(uintptr_t function, const uint32_t *arguments, uint32_t count)
__asm__(
    ".text\n"
    ".globl host_call_misaligned\n"
    ".type host_call_misaligned, @function\n"
    "host_call_misaligned:\n"
    "    .cfi_startproc\n"
    "    pushl %ebp\n"
    "    .cfi_def_cfa_offset 8\n"
    "    .cfi_offset %ebp, -8\n"
    "    movl %esp, %ebp\n"
    "    .cfi_def_cfa_register %ebp\n"
    "    pushl %esi\n"
    "    .cfi_offset %esi, -12\n"
    "    pushl %edi\n"
    "    .cfi_offset %edi, -16\n"
    "    movl 16(%ebp), %ecx\n"      // count
    "    leal 16(,%ecx,4), %eax\n"   // room for the arguments, and some
    "    subl %eax, %esp\n"
    "    andl $-16, %esp\n"
    "    addl $4, %esp\n"            // 4 bytes past a 16-byte boundary at the call
    "    movl 12(%ebp), %esi\n"
    "    movl %esp, %edi\n"
    "    cld\n"
    "    rep movsl\n"
    "    movl 8(%ebp), %eax\n"
    "    call *%eax\n"
    "    leal -8(%ebp), %esp\n"
    "    popl %edi\n"
    "    .cfi_restore %edi\n"
    "    popl %esi\n"
    "    .cfi_restore %esi\n"
    "    popl %ebp\n"
    "    .cfi_restore %ebp\n"
    "    .cfi_def_cfa %esp, 4\n"
    "    ret\n"
    "    .cfi_endproc\n"
    ".size host_call_misaligned, .-host_call_misaligned\n");
