/* The stub's layout: few sections, because every section costs a whole 4 KiB
   page of file at the 4 KiB file alignment that keeps Wine from reading the
   payload into memory at start. Read-only data shares the code's pages, and
   the unwind tables are dropped (the launcher has no exceptions). Exports,
   resources, data, imports and base relocations share one section; the
   linker finds those directories only in sections of their own names, so the
   section ends with a directory note (RVA and size of the export, import,
   resource and base relocation tables) that finish_stub.py moves into the
   header. The .VEXA section comes last in file and memory, where vexapack
   replaces it. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
    ___CTOR_LIST__ = .;
    __CTOR_LIST__ = .;
    LONG (-1);
    KEEP(*(.ctors));
    KEEP(*(.ctor));
    KEEP(*(SORT_BY_NAME(.ctors.*)));
    LONG (0);
    ___DTOR_LIST__ = .;
    __DTOR_LIST__ = .;
    LONG (-1);
    KEEP(*(.dtors));
    KEEP(*(.dtor));
    KEEP(*(SORT_BY_NAME(.dtors.*)));
    LONG (0);
    PROVIDE (etext = .);
    PROVIDE (_etext = .);
    *(.rdata)
    *(SORT(.rdata$*))
    . = ALIGN(4);
    __rt_psrelocs_start = .;
    KEEP(*(.rdata_runtime_pseudo_reloc))
    __rt_psrelocs_end = .;
  }
  __rt_psrelocs_size = __rt_psrelocs_end - __rt_psrelocs_start;
  ___RUNTIME_PSEUDO_RELOC_LIST_END__ = .;
  __RUNTIME_PSEUDO_RELOC_LIST_END__ = .;
  ___RUNTIME_PSEUDO_RELOC_LIST__ = . - __rt_psrelocs_size;
  __RUNTIME_PSEUDO_RELOC_LIST__ = . - __rt_psrelocs_size;
  .data BLOCK(__section_alignment__) :
  {
    /* First: the linker lays out the export tables for the section start. */
    __export_start__ = .;
    *(.edata)
    __export_end__ = .;
    . = ALIGN(4);
    __resource_start__ = .;
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
    __resource_end__ = .;
    . = ALIGN(4);
    __data_start__ = . ;
    *(.data)
    *(.data2)
    *(SORT(.data$*))
    __data_end__ = . ;
    . = ALIGN(4);
    __import_start__ = .;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    __import_end__ = .;
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
    /* Last: the linker sizes the relocations after placing everything else,
       and nothing behind them in this section may move when it does. */
    . = ALIGN(4);
    __reloc_start__ = .;
    *(.reloc)
    __reloc_end__ = .;
    . = ALIGN(4);
    LONG (__export_start__ - __image_base__); LONG (__export_end__ - __export_start__);
    LONG (__import_start__ - __image_base__); LONG (__import_end__ - __import_start__);
    LONG (__resource_start__ - __image_base__); LONG (__resource_end__ - __resource_start__);
    LONG (__reloc_start__ - __image_base__); LONG (__reloc_end__ - __reloc_start__);
  }
  .bss BLOCK(__section_alignment__) :
  {
    __bss_start__ = . ;
    *(.bss)
    *(COMMON)
    __bss_end__ = . ;
  }
  /DISCARD/ :
  {
    *(.eh_frame*)
    *(.debug$S)
    *(.debug$T)
    *(.debug$F)
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
  .endjunk BLOCK(__section_alignment__) :
  {
    PROVIDE (end = .);
    PROVIDE ( _end = .);
    __end__ = .;
  }
  .VEXA BLOCK(__section_alignment__) :
  {
    KEEP (*(.VEXA))
  }
}
