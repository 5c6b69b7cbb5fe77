// An array of plain values that grows in place: a small one on the heap, a
// bigger one in pages of its own that mremap enlarges without copying. Its
// room is never more than one granule beyond what it holds, and the pages
// of that room that nothing was written to take no memory.
#ifndef TWINMIRROR_POSIX_USER_GROWING_ARRAY_H
#define TWINMIRROR_POSIX_USER_GROWING_ARRAY_H

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <initializer_list>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace tmuser {

template <typename T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  GrowingArray() = default;
  GrowingArray(std::initializer_list<T> values) { assign(values.begin(), values.size()); }
  GrowingArray(const GrowingArray &) = delete;
  GrowingArray &operator=(const GrowingArray &) = delete;
  ~GrowingArray() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T *data() { return data_; }
  const T *data() const { return data_; }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T *begin() { return data_; }
  T *end() { return data_ + size_; }
  const T *begin() const { return data_; }
  const T *end() const { return data_ + size_; }
  T &back() { return data_[size_ - 1]; }

  // Gives back every byte it holds.
  void release() {
    if (mapped_) {
      munmap(data_, capacity_ * sizeof(T));
    } else {
      free(data_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
  }
  void assign(const T *values, size_t n) {
    size_ = 0;
    insert(0, values, n);
  }
  void push_back(const T &value) {
    Reserve(size_ + 1);
    data_[size_++] = value;
  }
  void insert(size_t at, const T *values, size_t n) { replace(at, 0, values, n); }
  void erase(size_t at, size_t n) { replace(at, n, nullptr, 0); }
  // Puts `m` values in the place of the `n` at `at`.
  void replace(size_t at, size_t n, const T *values, size_t m) {
    const size_t after = size_ - at - n;
    // The values may lie in this array: copied first when room is made.
    if (m > n) {
      if (values != nullptr && values >= data_ && values < data_ + size_) {
        T *copy = static_cast<T *>(malloc(m * sizeof(T)));
        if (copy == nullptr) throw std::bad_alloc();
        memcpy(copy, values, m * sizeof(T));
        replace(at, n, copy, m);
        free(copy);
        return;
      }
      Reserve(size_ - n + m);
    }
    if (after > 0 && m != n) memmove(data_ + at + m, data_ + at + n, after * sizeof(T));
    if (m > 0) memmove(data_ + at, values, m * sizeof(T));
    size_ = size_ - n + m;
  }

 private:
  static constexpr size_t kHeapBytes = 16 * 1024;
  static constexpr size_t kGranule = 64 * 1024;

  void Reserve(size_t n) {
    if (n <= capacity_) return;
    const size_t bytes = n * sizeof(T);
    if (bytes <= kHeapBytes) {
      size_t room = capacity_ < 8 ? 8 : capacity_ * 2;
      if (room < n) room = n;
      if (room * sizeof(T) > kHeapBytes) room = kHeapBytes / sizeof(T);
      void *grown = realloc(data_, room * sizeof(T));
      if (grown == nullptr) throw std::bad_alloc();
      data_ = static_cast<T *>(grown);
      capacity_ = room;
      return;
    }
    const size_t mapBytes = (bytes + kGranule - 1) / kGranule * kGranule;
    void *grown;
    if (mapped_) {
      grown = mremap(data_, capacity_ * sizeof(T), mapBytes, MREMAP_MAYMOVE);
    } else {
      grown = mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (grown != MAP_FAILED && size_ > 0) memcpy(grown, data_, size_ * sizeof(T));
      if (grown != MAP_FAILED) free(data_);
    }
    if (grown == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<T *>(grown);
    capacity_ = mapBytes / sizeof(T);
    mapped_ = true;
  }

  T *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool mapped_ = false;
};

// A window's text: UTF-16 units kept compactly, a unit below 0x80 as one
// byte and any other as the byte 0x80 and its two bytes, so that a report of
// paths takes about half the room. The byte where every 256th unit starts is
// kept, so a unit is found from the nearest of those.
class WindowText {
 public:
  size_t size() const { return units_; }
  bool empty() const { return units_ == 0; }
  void release() {
    bytes_.release();
    marks_.release();
    marks_.push_back(0);
    units_ = 0;
  }
  WindowText &operator=(std::u16string_view text) {
    replace(0, units_, text);
    return *this;
  }
  char16_t operator[](size_t unit) const {
    char16_t value = 0;
    Decode(unit, 1, &value);
    return value;
  }
  // Units [at, at + n) into out.
  void Decode(size_t at, size_t n, char16_t *out) const {
    size_t byte = ByteOf(at);
    for (size_t i = 0; i < n; ++i) byte = Next(byte, out[i]);
  }
  std::u16string substr(size_t at, size_t n) const {
    std::u16string out(n, u'\0');
    Decode(at, n, out.data());
    return out;
  }
  std::u16string str() const { return substr(0, units_); }
  void insert(size_t at, std::u16string_view text) { replace(at, 0, text); }
  // Puts `text` in the place of the n units at `at`.
  void replace(size_t at, size_t n, std::u16string_view text) {
    const size_t from = ByteOf(at), to = ByteOf(at + n);
    size_t encoded = 0;
    for (char16_t unit : text) encoded += unit < 0x80 ? 1 : 3;
    unsigned char *bytes = static_cast<unsigned char *>(malloc(encoded ? encoded : 1));
    if (bytes == nullptr) throw std::bad_alloc();
    size_t k = 0;
    for (char16_t unit : text) {
      if (unit < 0x80) {
        bytes[k++] = static_cast<unsigned char>(unit);
      } else {
        bytes[k++] = 0x80;
        bytes[k++] = static_cast<unsigned char>(unit & 0xFF);
        bytes[k++] = static_cast<unsigned char>(unit >> 8);
      }
    }
    bytes_.replace(from, to - from, bytes, encoded);
    free(bytes);
    units_ = units_ - n + text.size();
    // The marks up to `at` still hold; the later ones are found anew.
    size_t kept = at / kStride + 1;
    if (kept > marks_.size()) kept = marks_.size();
    marks_.erase(kept, marks_.size() - kept);
    size_t unit = (kept - 1) * kStride, byte = marks_[kept - 1];
    char16_t ignored;
    while (unit + kStride <= units_) {
      for (size_t i = 0; i < kStride; ++i) byte = Next(byte, ignored);
      unit += kStride;
      marks_.push_back(byte);
    }
  }

 private:
  static constexpr size_t kStride = 256;

  size_t ByteOf(size_t unit) const {
    size_t byte = marks_[unit / kStride];
    char16_t ignored;
    for (size_t i = unit / kStride * kStride; i < unit; ++i) byte = Next(byte, ignored);
    return byte;
  }
  size_t Next(size_t byte, char16_t &unit) const {
    if (bytes_[byte] != 0x80) {
      unit = bytes_[byte];
      return byte + 1;
    }
    unit = static_cast<char16_t>(bytes_[byte + 1] | (bytes_[byte + 2] << 8));
    return byte + 3;
  }

  GrowingArray<unsigned char> bytes_;
  GrowingArray<size_t> marks_{0};  // marks_[k]: the byte of unit k * kStride
  size_t units_ = 0;
};

}  // namespace tmuser

#endif
