// Bounds-checked little-endian access to byte records (host call records,
// host values, pointer blocks, parameter storage). Every read outside the
// record yields 0 and every write outside it is dropped, so callers never do
// pointer arithmetic on host memory themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tova {

using ConstBytes = std::span<const uint8_t>;
using MutableBytes = std::span<uint8_t>;

inline bool InBounds(std::size_t size, std::size_t offset, std::size_t width) {
  return offset <= size && width <= size - offset;
}

namespace detail {
template <typename U>
inline U LoadLE(ConstBytes bytes, std::size_t offset) {
  if (bytes.data() == nullptr || !InBounds(bytes.size(), offset, sizeof(U))) return 0;
  U v = 0;
  for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(static_cast<U>(bytes[offset + i]) << (8 * i));
  return v;
}
template <typename U>
inline bool StoreLE(MutableBytes bytes, std::size_t offset, U v) {
  if (bytes.data() == nullptr || !InBounds(bytes.size(), offset, sizeof(U))) return false;
  for (std::size_t i = 0; i < sizeof(U); ++i) bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  return true;
}
}  // namespace detail

inline uint8_t ReadU8(ConstBytes b, std::size_t off) { return detail::LoadLE<uint8_t>(b, off); }
inline int8_t ReadI8(ConstBytes b, std::size_t off) { return static_cast<int8_t>(ReadU8(b, off)); }
inline uint16_t ReadU16(ConstBytes b, std::size_t off) { return detail::LoadLE<uint16_t>(b, off); }
inline int16_t ReadI16(ConstBytes b, std::size_t off) { return static_cast<int16_t>(ReadU16(b, off)); }
inline uint32_t ReadU32(ConstBytes b, std::size_t off) { return detail::LoadLE<uint32_t>(b, off); }
inline int32_t ReadI32(ConstBytes b, std::size_t off) { return static_cast<int32_t>(ReadU32(b, off)); }
inline uint64_t ReadU64(ConstBytes b, std::size_t off) { return detail::LoadLE<uint64_t>(b, off); }
inline int64_t ReadI64(ConstBytes b, std::size_t off) { return static_cast<int64_t>(ReadU64(b, off)); }
inline double ReadF64(ConstBytes b, std::size_t off) {
  uint64_t raw = ReadU64(b, off);
  double d;
  std::memcpy(&d, &raw, sizeof d);
  return d;
}
inline void* ReadAddress(ConstBytes b, std::size_t off) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(ReadU64(b, off)));
}

inline bool WriteU8(MutableBytes b, std::size_t off, uint8_t v) { return detail::StoreLE<uint8_t>(b, off, v); }
inline bool WriteI8(MutableBytes b, std::size_t off, int8_t v) { return WriteU8(b, off, static_cast<uint8_t>(v)); }
inline bool WriteU16(MutableBytes b, std::size_t off, uint16_t v) { return detail::StoreLE<uint16_t>(b, off, v); }
inline bool WriteI16(MutableBytes b, std::size_t off, int16_t v) { return WriteU16(b, off, static_cast<uint16_t>(v)); }
inline bool WriteU32(MutableBytes b, std::size_t off, uint32_t v) { return detail::StoreLE<uint32_t>(b, off, v); }
inline bool WriteI32(MutableBytes b, std::size_t off, int32_t v) { return WriteU32(b, off, static_cast<uint32_t>(v)); }
inline bool WriteU64(MutableBytes b, std::size_t off, uint64_t v) { return detail::StoreLE<uint64_t>(b, off, v); }
inline bool WriteI64(MutableBytes b, std::size_t off, int64_t v) { return WriteU64(b, off, static_cast<uint64_t>(v)); }
inline bool WriteF64(MutableBytes b, std::size_t off, double v) {
  uint64_t raw;
  std::memcpy(&raw, &v, sizeof raw);
  return WriteU64(b, off, raw);
}
inline bool WriteAddress(MutableBytes b, std::size_t off, const void* p) {
  return WriteU64(b, off, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
}

// Copies n bytes into / out of a record; nothing is copied when the range
// does not lie inside the record.
inline bool CopyInto(MutableBytes b, std::size_t off, const void* src, std::size_t n) {
  if (b.data() == nullptr || !InBounds(b.size(), off, n) || (src == nullptr && n != 0)) return false;
  if (n != 0) std::memcpy(b.data() + off, src, n);
  return true;
}
inline bool CopyFrom(ConstBytes b, std::size_t off, void* dst, std::size_t n) {
  if (b.data() == nullptr || !InBounds(b.size(), off, n) || (dst == nullptr && n != 0)) return false;
  if (n != 0) std::memcpy(dst, b.data() + off, n);
  return true;
}
inline bool FillBytes(MutableBytes b, std::size_t off, uint8_t value, std::size_t n) {
  if (b.data() == nullptr || !InBounds(b.size(), off, n)) return false;
  if (n != 0) std::memset(b.data() + off, value, n);
  return true;
}

// Views of raw host memory of a known size.
inline MutableBytes BytesAt(void* p, std::size_t size) {
  return p == nullptr ? MutableBytes{} : MutableBytes{static_cast<uint8_t*>(p), size};
}
inline ConstBytes BytesAt(const void* p, std::size_t size) {
  return p == nullptr ? ConstBytes{} : ConstBytes{static_cast<const uint8_t*>(p), size};
}

}  // namespace tova
