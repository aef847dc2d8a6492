// call_gate.cpp: host_call_misaligned, the gate every call into a Windows
// module's code goes through (module_call.h).
//
// It copies the arguments below a stack pointer that is 4 bytes past a
// 16-byte boundary, calls, and then restores the stack from its frame
// pointer, so callees that pop their arguments (stdcall: the DLL entry
// point, TLS callbacks) and those that do not (cdecl) both return cleanly.
// EBX, ESI, EDI and EBP are preserved by the callee under both conventions.
#include "module_call.h"

// uint32_t host_call_misaligned(uintptr_t function, const uint32_t *arguments, uint32_t count)
__asm__(
    ".text\n"
    ".globl host_call_misaligned\n"
    ".type host_call_misaligned, @function\n"
    "host_call_misaligned:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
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
    "    popl %esi\n"
    "    popl %ebp\n"
    "    ret\n"
    ".size host_call_misaligned, .-host_call_misaligned\n");
