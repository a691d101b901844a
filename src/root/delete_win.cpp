// The launcher allocates nothing with new; a virtual destructor (the byte
// source's) still names operator delete. Defined here over msvcrt's free (what
// libstdc++'s operator new would use) so that libstdc++'s own, and the
// exception support it drags in, stay out of the stub.

#include <cstdlib>
#include <new>

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
