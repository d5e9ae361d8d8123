#pragma once
// A hash map of small keys (ids or pointers) to small values: open
// addressing with linear probing, deletion by shifting back (no
// tombstones). The zero key (id 0, the null pointer) marks an empty slot and
// is never stored. Memory comes from the platform's table allocation; an insert that needs more and
// cannot have it fails and changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/platform.h"

namespace tova {

// Home slot of a handle id in a table of `capacity` slots (a power of two).
// Ids come dense: a multiply spreads them, and ids a fixed stride apart (a
// release walks them so) stay within a part of the table.
inline std::size_t IdHome(int32_t id, std::size_t capacity) {
  return (static_cast<uint32_t>(id) * 0x9E3779B1u) & (capacity - 1);
}

template <class Key, class Value>
class FlatMap {
 public:
  FlatMap() = default;
  FlatMap(const FlatMap&) = delete;
  FlatMap& operator=(const FlatMap&) = delete;
  ~FlatMap() { platform::FreeTable(slots_, capacity_ * sizeof(Slot)); }

  std::size_t Size() const { return size_; }

  Value* Find(Key key) {
    if (capacity_ == 0 || key == Key{}) return nullptr;
    for (std::size_t i = Home(key);; i = Next(i)) {
      if (slots_[i].key == key) return &slots_[i].value;
      if (slots_[i].key == Key{}) return nullptr;
    }
  }

  // Asks the processor for key's home slot ahead of a later look-up.
  void Prefetch(Key key) const {
    if (capacity_ != 0) __builtin_prefetch(&slots_[Home(key)]);
  }

  // Makes room for `more` inserts that will not need memory; false when
  // memory runs out.
  bool Reserve(std::size_t more) {
    while ((size_ + more) * 4 > capacity_ * 3) {
      if (!Grow()) return false;
    }
    return true;
  }

  // Adds key (or replaces its value); false when memory runs out.
  bool Insert(Key key, Value value) {
    if (key == Key{}) return false;
    if ((size_ + 1) * 4 > capacity_ * 3 && !Grow()) return false;
    std::size_t i = Home(key);
    while (slots_[i].key != Key{} && slots_[i].key != key) i = Next(i);
    if (slots_[i].key == Key{}) ++size_;
    slots_[i].key = key;
    slots_[i].value = value;
    return true;
  }

  // Removes key; false when it was not there.
  bool Erase(Key key) {
    if (capacity_ == 0 || key == Key{}) return false;
    std::size_t i = Home(key);
    while (slots_[i].key != key) {
      if (slots_[i].key == Key{}) return false;
      i = Next(i);
    }
    for (std::size_t j = Next(i); slots_[j].key != Key{}; j = Next(j)) {
      const std::size_t home = Home(slots_[j].key);
      // Slot j may move back to i unless its home lies cyclically in (i, j].
      const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (!stays) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --size_;
    return true;
  }

 private:
  struct Slot {
    Key key;
    Value value;
  };

  std::size_t Home(Key key) const {
    uint64_t x;
    if constexpr (std::is_pointer_v<Key>) {
      x = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
    } else {
      return IdHome(static_cast<int32_t>(key), capacity_);
    }
    // Addresses come in strides, and linear probing wants them spread.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x) & (capacity_ - 1);
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (capacity_ - 1); }

  bool Grow() {
    const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
    auto* slots = static_cast<Slot*>(platform::AllocateTable(capacity * sizeof(Slot)));
    if (slots == nullptr) return false;
    Slot* old = slots_;
    const std::size_t oldCapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    for (std::size_t k = 0; k < oldCapacity; ++k) {
      if (old[k].key == Key{}) continue;
      std::size_t i = Home(old[k].key);
      while (slots_[i].key != Key{}) i = Next(i);
      slots_[i] = old[k];
    }
    platform::FreeTable(old, oldCapacity * sizeof(Slot));
    return true;
  }

  Slot* slots_ = nullptr;
  std::size_t capacity_ = 0;  // a power of two, or 0
  std::size_t size_ = 0;
};

}  // namespace tova
