// The memory functions of the DOS program and its heap: the part of the data segment between the
// program's variables and its stack (cidfiltr.ld). A request that finds no room gets null, which
// text storage reports as error 7.
#include <cstddef>
#include <new>

#include "dos/heap.h"

extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace {
cid::dos::Heap& heap() noexcept {
  static cid::dos::Heap heap(__heap_start, __heap_end);
  return heap;
}
}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept { return heap().take(size); }

void free(void* memory) noexcept { heap().give_back(memory); }

void* memcpy(void* to, const void* from, std::size_t count) noexcept {
  char* out = static_cast<char*>(to);
  const char* in = static_cast<const char*>(from);
  while (count-- != 0) *out++ = *in++;
  return to;
}

void* memmove(void* to, const void* from, std::size_t count) noexcept {
  char* out = static_cast<char*>(to);
  const char* in = static_cast<const char*>(from);
  if (out < in) return memcpy(to, from, count);
  while (count-- != 0) out[count] = in[count];
  return to;
}

void* memset(void* to, int byte, std::size_t count) noexcept {
  char* out = static_cast<char*>(to);
  while (count-- != 0) *out++ = static_cast<char>(byte);
  return to;
}

int memcmp(const void* one, const void* other, std::size_t count) noexcept {
  const unsigned char* a = static_cast<const unsigned char*>(one);
  const unsigned char* b = static_cast<const unsigned char*>(other);
  for (; count != 0; --count, ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* bytes, int byte, std::size_t count) noexcept {
  const unsigned char* at = static_cast<const unsigned char*>(bytes);
  for (; count != 0; --count, ++at) {
    if (*at == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(at);
  }
  return nullptr;
}

std::size_t strlen(const char* text) noexcept {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// The program ends through DOS and runs no destructors of static objects, so none is registered.
int __cxa_atexit(void (*)(void*), void*, void*) noexcept { return 0; }
void* __dso_handle = nullptr;

// A pure virtual function is never called in this program; the call would end it.
void __cxa_pure_virtual() noexcept { __builtin_trap(); }

}  // extern "C"

const std::nothrow_t std::nothrow{};

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return malloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return malloc(size); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, std::size_t) noexcept { free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { free(memory); }
