#include "platform/entry_point.h"

#if defined(__i386__)
// platform_call_restoring_stack(function, arguments, count): the frame pointer keeps
// the stack pointer of before the call, so a callee that pops its arguments and one
// that leaves them both return to the same stack. The arguments are copied onto a
// 16-byte boundary, the alignment compilers expect at a call. The CFI lets an
// exception unwind through it. Nothing else is in this file, so leaving the text
// section current is harmless.
asm(".text\n"
    ".globl platform_call_restoring_stack\n"
#if defined(__ELF__)
    ".type platform_call_restoring_stack, @function\n"
#endif
    ".p2align 4\n"
    "platform_call_restoring_stack:\n"
    ".cfi_startproc\n"
    "    pushl %ebp\n"
    ".cfi_def_cfa_offset 8\n"
    ".cfi_offset %ebp, -8\n"
    "    movl %esp, %ebp\n"
    ".cfi_def_cfa_register %ebp\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    ".cfi_offset %esi, -12\n"
    ".cfi_offset %edi, -16\n"
    "    movl 12(%ebp), %esi\n"
    "    movl 16(%ebp), %ecx\n"
    "    leal 0(,%ecx,4), %eax\n"
    "    subl %eax, %esp\n"
    "    andl $-16, %esp\n"
    "    movl %esp, %edi\n"
    "    cld\n"
    "    rep movsl\n"
    "    call *8(%ebp)\n"
    "    leal -8(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebp\n"
    ".cfi_def_cfa %esp, 4\n"
    "    ret\n"
    ".cfi_endproc\n"
#if defined(__ELF__)
    ".size platform_call_restoring_stack, .-platform_call_restoring_stack\n"
#endif
);
#endif
