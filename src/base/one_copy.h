#pragma once
// One shared copy of a small helper that many modules call: the compiler
// would otherwise inline it, or clone it for its callers, once in every
// object file of the stub (GCC's noclone keeps a clone from being made;
// clang makes none such). The function stays inline in the C++ sense, and
// the linker keeps one of its copies.
#if defined(__GNUC__) && !defined(__clang__)
#define VEXA_ONE_COPY __attribute__((noinline, noclone))
#else
#define VEXA_ONE_COPY __attribute__((noinline))
#endif
