// The program's own allocation functions. The records it makes with new (std::nothrow) come from
// the heap and go back to it; the standard library's nothrow new calls the throwing one inside a
// catch, and with it a static link takes in C++ exception handling: the throw and its personality
// routine, the demangler for the message of an uncaught exception, and the emergency pool that a
// start-up constructor takes from the heap (72 KiB) before main. Nothing of the program throws,
// so none of that is linked. (The unwinder itself stays: the C library's own clean-ups use it.)
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
