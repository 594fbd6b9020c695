#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "runtime/result.h"
#include "runtime/text.h"

namespace cid {

// Where text storage takes its blocks: the program's memory, or a test's limited supply.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // Asked at every request for a place, before it is weighed: whether memory still lets the
  // program have one. A request it refuses fails with 7, as when no block is left.
  virtual bool admits_request() noexcept = 0;
  // `size` bytes aligned for any object, or null when memory is exhausted. Never throws.
  virtual void* take_block(std::size_t size) noexcept = 0;
  virtual void give_back(void* block) noexcept = 0;
};

// Blocks from the program's heap, which admits every request and refuses only a block.
class ProgramMemory final : public BlockSource {
 public:
  bool admits_request() noexcept override { return true; }
  void* take_block(std::size_t size) noexcept override;
  void give_back(void* block) noexcept override;
};

// A place in a block for a record that is no text (a file channel's buffer), held until given back.
struct StoragePlace {
  char* bytes = nullptr;
  std::size_t length = 0;
  StorageBlock* block = nullptr;
};

// Holds every non-empty text that is not a constant, and the records of open files, in blocks of
// room for the longest text taken from memory one at a time. Texts lie back to back in a block;
// a block's room comes back when its last text is released, and the room at its end as soon as
// the text there is released, so that a statement's intermediate results give their room back.
// A long copy or part of a stored text takes its place as any text does, but reads the bytes it
// came from until they would change or be given back, and only then are they written to its
// place: the place of a line copied whole is never touched when nothing changes it.
// Binding limits: texts of up to 16366 bytes, at most 32767 places held at once.
class StringStorage {
 public:
  static constexpr std::size_t max_text_length = 16366;
  static constexpr std::size_t max_live_texts = 32767;

  explicit StringStorage(BlockSource& memory) noexcept : memory_(memory) {}
  StringStorage(const StringStorage&) = delete;
  StringStorage& operator=(const StringStorage&) = delete;
  // Gives every block back to memory; every text must be gone by then.
  ~StringStorage();

  // A new text holding `bytes`. Fails with 15 when the text would be longer than 16366 bytes,
  // 14 when 32767 texts are held already, and 7 when memory gives no further block; checked in
  // that order. The empty text takes no place and never fails.
  Result<Text> make_text(std::string_view bytes) noexcept;
  // A new text that `fill` writes into a room of `room` bytes, giving back how many it wrote; the
  // room it leaves unused is given back at once. Fails as make_text does for a text of `room`
  // bytes, before `fill` is called.
  template <class Fill>
  Result<Text> build_text(std::size_t room, Fill&& fill) noexcept {
    if (room == 0) return Text();
    Result<StoragePlace> place = take_place(room);
    if (!place.ok()) return RuntimeError{place.error_number()};
    const std::size_t length = fill(std::span<char>(place->bytes, room));
    if (length < room) shrink_newest(*place, length);
    if (length == 0) return Text();
    return Text(place->bytes, length, place->block);
  }
  // A copy of `text` in storage of its own; a constant or empty text is copied without storage.
  // Fails as make_text does.
  Result<Text> copy_text(const Text& text) noexcept;
  // A new text of `part`, which lies inside `source`'s bytes. Takes its place and fails as
  // make_text does for `part`.
  Result<Text> part_of(const Text& source, std::string_view part) noexcept;
  // Rewrites a text that storage holds over its own bytes: `rewrite` gets them as a room and gives
  // back how many it kept at the front, at most all; the room it gave up comes back as a released
  // text's would. Takes no memory, so it cannot fail; false, and the text left alone, for a
  // constant or the empty text, whose bytes are not storage's.
  template <class Rewrite>
  bool rewrite_in_place(Text& text, Rewrite&& rewrite) noexcept {
    if (text.block_ == nullptr) return false;
    take_own_bytes(text);
    // The bytes are storage's own room; the text only views them as constant.
    char* const bytes = const_cast<char*>(text.data_);
    shorten(text, rewrite(std::span<char>(bytes, text.length_)));
    return true;
  }

  // Room for a record: limited and counted as a text of `length` bytes is.
  Result<StoragePlace> take_place(std::size_t length) noexcept;
  void give_back(const StoragePlace& place) noexcept;

  // Places held now: texts and records.
  std::size_t live_texts() const noexcept { return live_texts_; }

 private:
  friend void release_stored(Text& text) noexcept;
  friend void move_shared(const Text& from, Text& to) noexcept;
  // A part shorter than this is copied at once: it touches a page at most, which the bookkeeping
  // of shared bytes would cost more than.
  static constexpr std::size_t shortest_shared = 4096;

  static void release_text(Text& text) noexcept;
  static void move_reader(const Text& from, Text& to) noexcept;
  void release(StorageBlock& block, const char* bytes, std::size_t length) noexcept;
  // Writes the bytes of every text that reads them from [bytes, bytes + length) to its own place,
  // before they change or their room is given back.
  void write_out_readers_of(const char* bytes, std::size_t length) noexcept;
  // Leaves `text` the only text that reads its bytes, which are then those of its own place.
  void take_own_bytes(Text& text) noexcept;
  void forget_reader(const Text& text) noexcept;
  // Cuts the place taken last to `length` bytes, giving back the rest; 0 gives back the place.
  void shrink_newest(StoragePlace& place, std::size_t length) noexcept;
  // Cuts a stored text to its first `length` bytes; 0 makes it the empty text.
  void shorten(Text& text, std::size_t length) noexcept;

  BlockSource& memory_;
  StorageBlock* blocks_ = nullptr;
  std::size_t live_texts_ = 0;
  // The texts that read another text's bytes, wherever they have moved to. When it is full, a
  // part is copied at once.
  std::array<Text*, 8> readers_{};
  std::size_t reader_count_ = 0;
};

}  // namespace cid
