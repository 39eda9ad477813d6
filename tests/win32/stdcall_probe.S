# Calls a function with 32-bit arguments the way a caller of a stdcall
# function does: the arguments are pushed right to left and the callee is
# trusted to take them off the stack. Answers the function's result (eax) and,
# in *espDelta, the stack pointer after the return less the stack pointer
# before the arguments were pushed: 0 when the callee took them off (stdcall),
# -4 x argc when it left them (cdecl). The stack is put right either way.
#
#   int32_t CallAsStdcall(const void* fn, const uint32_t* args, uint32_t argc,
#                         int32_t* espDelta);   (cdecl)
        .text
        .globl  _CallAsStdcall
        .def    _CallAsStdcall; .scl 2; .type 32; .endef
_CallAsStdcall:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    12(%ebp), %esi          # args
        movl    16(%ebp), %ecx          # argc
        movl    %esp, %edi              # before the arguments (edi survives both conventions)
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:      movl    8(%ebp), %edx           # fn
        call    *%edx
        movl    %esp, %ecx
        subl    %edi, %ecx
        movl    20(%ebp), %edx
        movl    %ecx, (%edx)
        movl    %edi, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
