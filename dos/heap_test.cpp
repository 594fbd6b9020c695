// The DOS program's heap, over a stretch of memory the size the program's data segment leaves it.
#include "dos/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/string_storage.h"

namespace cid::dos {
namespace {

// What text storage asks for each block: room for the longest text and the block's bookkeeping.
constexpr std::size_t storage_block = StringStorage::max_text_length + 32;

TEST(DosHeap, GivesBlocksFirstFitRefusesWhatDoesNotFitAndMergesWhatComesBack) {
  // Three blocks of text storage and a little more, as in the program.
  std::vector<char> memory(3 * storage_block + 600);
  Heap heap(memory.data(), memory.data() + memory.size());
  void* blocks[3];
  for (void*& block : blocks) {
    block = heap.take(storage_block);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::size_t), 0u);
  }
  EXPECT_EQ(heap.take(storage_block), nullptr);  // text storage fails this with 7
  void* const small = heap.take(100);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(heap.take(memory.size()), nullptr);

  // The middle block comes back and is taken again in its place.
  heap.give_back(blocks[1]);
  EXPECT_EQ(heap.take(storage_block), blocks[1]);

  // Given back in any order, the pieces merge into room for one block of all the memory.
  for (void* block : {blocks[2], small, blocks[0], blocks[1]}) heap.give_back(block);
  EXPECT_EQ(heap.take(memory.size() - 2 * sizeof(std::size_t)),
            memory.data() + sizeof(std::size_t));
}

}  // namespace
}  // namespace cid::dos
