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

// A window's text: UTF-16 units, seen as a string view.
class WindowText : public GrowingArray<char16_t> {
 public:
  operator std::u16string_view() const { return std::u16string_view(data(), size()); }
  WindowText &operator=(std::u16string_view text) {
    assign(text.data(), text.size());
    return *this;
  }
};

}  // namespace tmuser

#endif
