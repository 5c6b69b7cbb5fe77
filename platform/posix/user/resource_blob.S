/* The compiled resource file (.res), embedded whole for the resource reader. */
        .section .rodata
        .balign 16
        .globl TmResourceData
TmResourceData:
        .incbin TM_RESOURCE_FILE
        .globl TmResourceDataEnd
TmResourceDataEnd:
        .section .note.GNU-stack,"",@progbits
