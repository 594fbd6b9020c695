#include "runtime/string_storage.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace cid {

// A block's bookkeeping, followed by its room.
struct StorageBlock {
  StringStorage* owner;
  StorageBlock* next;
  std::size_t used;  // bytes taken from the start of the room
  std::size_t live;  // places held in the room
  char* room() noexcept { return reinterpret_cast<char*>(this + 1); }
};

namespace {
constexpr std::size_t room_size = StringStorage::max_text_length;
constexpr std::size_t block_size = sizeof(StorageBlock) + room_size;
}  // namespace

void* ProgramMemory::take_block(std::size_t size) noexcept { return std::malloc(size); }

void ProgramMemory::give_back(void* block) noexcept { std::free(block); }

// The oldest block goes back first: the heap then gives the room it no longer needs back to the
// system once, at the last block, rather than once for every block.
StringStorage::~StringStorage() {
  assert(live_texts_ == 0 && reader_count_ == 0);
  StorageBlock* newer = nullptr;
  while (blocks_ != nullptr) {
    StorageBlock* const older = blocks_->next;
    blocks_->next = newer;
    newer = blocks_;
    blocks_ = older;
  }
  while (newer != nullptr) {
    StorageBlock* const next = newer->next;
    memory_.give_back(newer);
    newer = next;
  }
}

// The checks run from the request outwards: a text that can never fit is refused first (15), then
// a request that finds every place taken (14), and only then does memory count (7). Memory is
// told of every request, also of one refused for another reason.
Result<StoragePlace> StringStorage::take_place(std::size_t length) noexcept {
  const bool admitted = memory_.admits_request();
  if (length > max_text_length) return RuntimeError{error::text_too_long};
  if (live_texts_ >= max_live_texts) return RuntimeError{error::too_many_texts};
  if (!admitted) return RuntimeError{error::out_of_memory};
  StorageBlock* block = blocks_;
  while (block != nullptr && room_size - block->used < length) block = block->next;
  if (block == nullptr) {
    void* const memory = memory_.take_block(block_size);
    if (memory == nullptr) return RuntimeError{error::out_of_memory};
    block = ::new (memory) StorageBlock{this, blocks_, 0, 0};
    blocks_ = block;
  }
  char* const bytes = block->room() + block->used;
  block->used += length;
  ++block->live;
  ++live_texts_;
  return StoragePlace{bytes, length, block};
}

void StringStorage::give_back(const StoragePlace& place) noexcept {
  if (place.block != nullptr) release(*place.block, place.bytes, place.length);
}

void StringStorage::release(StorageBlock& block, const char* bytes, std::size_t length) noexcept {
  // Places are given back exactly once, by their text or record.
  assert(block.live > 0 && live_texts_ > 0);
  if (reader_count_ != 0) write_out_readers_of(bytes, length);
  --live_texts_;
  if (--block.live == 0) {
    block.used = 0;
  } else if (bytes + length == block.room() + block.used) {
    block.used -= length;
  }
}

void StringStorage::shrink_newest(StoragePlace& place, std::size_t length) noexcept {
  if (length == 0) {
    give_back(place);
    return;
  }
  // The newest place of its block lies at the end of the block's used room.
  place.block->used -= place.length - length;
  place.length = length;
}

void StringStorage::shorten(Text& text, std::size_t length) noexcept {
  if (length == 0) {
    text = Text();
    return;
  }
  StorageBlock& block = *text.block_;
  // Room at the end of the block's used room comes back at once, as when the text is released.
  if (text.data_ + text.length_ == block.room() + block.used) block.used -= text.length_ - length;
  text.length_ = static_cast<std::uint16_t>(length);
}

void release_stored(Text& text) noexcept { StringStorage::release_text(text); }

void move_shared(const Text& from, Text& to) noexcept { StringStorage::move_reader(from, to); }

void StringStorage::release_text(Text& text) noexcept {
  StringStorage& storage = *text.block_->owner;
  if (text.shares_bytes()) storage.forget_reader(text);
  storage.release(*text.block_, text.place_, text.length_);
}

void StringStorage::move_reader(const Text& from, Text& to) noexcept {
  StringStorage& storage = *to.block_->owner;
  for (std::size_t at = 0; at < storage.reader_count_; ++at) {
    if (storage.readers_[at] == &from) storage.readers_[at] = &to;
  }
}

void StringStorage::forget_reader(const Text& text) noexcept {
  for (std::size_t at = 0; at < reader_count_; ++at) {
    if (readers_[at] == &text) {
      readers_[at] = readers_[--reader_count_];
      return;
    }
  }
}

void StringStorage::write_out_readers_of(const char* bytes, std::size_t length) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(bytes);
  for (std::size_t at = 0; at < reader_count_;) {
    Text& reader = *readers_[at];
    const auto read = reinterpret_cast<std::uintptr_t>(reader.data_);
    if (read < start + length && start < read + reader.length_) {
      std::memcpy(const_cast<char*>(reader.place_), reader.data_, reader.length_);
      reader.data_ = reader.place_;
      readers_[at] = readers_[--reader_count_];
    } else {
      ++at;
    }
  }
}

void StringStorage::take_own_bytes(Text& text) noexcept {
  if (text.shares_bytes()) {
    forget_reader(text);
    std::memcpy(const_cast<char*>(text.place_), text.data_, text.length_);
    text.data_ = text.place_;
  } else {
    write_out_readers_of(text.data_, text.length_);
  }
}

Result<Text> StringStorage::make_text(std::string_view bytes) noexcept {
  return build_text(bytes.size(), [&](std::span<char> room) {
    std::memcpy(room.data(), bytes.data(), bytes.size());
    return bytes.size();
  });
}

Result<Text> StringStorage::copy_text(const Text& text) noexcept {
  if (text.block_ == nullptr) return Text(text.data_, text.length_, nullptr);
  return part_of(text, text.bytes());
}

// The shared text is weighed, counted and placed as the copy it stands for, so that every limit
// and every later place is as if it had been copied.
Result<Text> StringStorage::part_of(const Text& source, std::string_view part) noexcept {
  if (source.block_ == nullptr || part.size() < shortest_shared ||
      reader_count_ == readers_.size()) {
    return make_text(part);
  }
  Result<StoragePlace> place = take_place(part.size());
  if (!place.ok()) return RuntimeError{place.error_number()};
  Text shared(place->bytes, part.size(), place->block);
  shared.data_ = part.data();
  readers_[reader_count_++] = &shared;
  return shared;
}

}  // namespace cid
