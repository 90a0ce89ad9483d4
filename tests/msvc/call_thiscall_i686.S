# int velno_call_thiscall(const void* member, void* self, const unsigned* words,
#                         int count, void** returned)
# Calls `member` as a Visual C++ caller calls a __thiscall member: `self` in
# ECX, the argument words pushed right to left. Stores EAX in *returned and
# answers how far ESP moved across the call: 0 when the callee removed its
# arguments, as __thiscall asks; minus their size when it left them.
    .text
    .globl _velno_call_thiscall
_velno_call_thiscall:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %ebx
    movl %esp, %esi
    movl 16(%ebp), %ebx
    movl 20(%ebp), %edx
1:  testl %edx, %edx
    jz 2f
    decl %edx
    pushl (%ebx,%edx,4)
    jmp 1b
2:  movl 12(%ebp), %ecx
    call *8(%ebp)
    movl %esp, %edx
    subl %esi, %edx
    movl %esi, %esp
    movl 24(%ebp), %ecx
    movl %eax, (%ecx)
    movl %edx, %eax
    popl %ebx
    popl %esi
    popl %ebp
    ret
