// An array of plain values that grows in place: a small one on the heap, a
// bigger one in pages of its own that mremap enlarges without copying. Its
// room is never more than one granule beyond what it holds, and the pages
// of that room that nothing was written to take no memory.
#ifndef TWINMIRROR_POSIX_USER_GROWING_ARRAY_H
#define TWINMIRROR_POSIX_USER_GROWING_ARRAY_H

#include <stddef.h>
#include <stdint.h>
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

// The starts of a text's lines, in increasing order, by groups of kGroup
// lines, each with its first line's start in 64 bits (a text may pass 4 GB):
// a line's start is kept as 16 bits from its group's, or, in a group whose
// lines reach too far for that, as 32 bits in slots of the group's own; a
// start beyond 32 bits of its group's is kept whole beside the groups.
class LineTable {
 public:
  LineTable() { push_back(0); }
  LineTable(const LineTable &) = delete;
  LineTable &operator=(const LineTable &) = delete;

  size_t size() const { return narrow_.size(); }
  size_t operator[](size_t line) const {
    const Group &g = groups_[line / kGroup];
    if (g.wide == kNarrowGroup) return static_cast<size_t>(g.base) + narrow_[line];
    const uint32_t offset = wide_[g.wide + line % kGroup];
    return offset == kFar ? Far(line) : static_cast<size_t>(g.base) + offset;
  }
  size_t back() const { return (*this)[size() - 1]; }
  // The first line that starts after `value`.
  size_t upper_bound(size_t value) const {
    size_t low = 0, high = size();
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if ((*this)[middle] <= value) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }
  void push_back(size_t start) {
    const size_t line = size();
    if (line % kGroup == 0) groups_.push_back(Group{start, kNarrowGroup});
    Group &g = groups_.back();
    const size_t offset = start - static_cast<size_t>(g.base);
    if (g.wide == kNarrowGroup && offset < kNarrowLimit) {
      narrow_.push_back(static_cast<uint16_t>(offset));
      return;
    }
    if (g.wide == kNarrowGroup) Widen(g, line);
    narrow_.push_back(0);  // a wide group's lines are in its slots
    uint32_t &slot = wide_[g.wide + line % kGroup];
    if (offset < kFar) {
      slot = static_cast<uint32_t>(offset);
    } else {
      slot = kFar;
      far_.push_back(FarLine{line, start});
    }
  }
  // Keeps the first n lines.
  void truncate(size_t n) {
    narrow_.erase(n, narrow_.size() - n);
    const size_t groups = (n + kGroup - 1) / kGroup;
    groups_.erase(groups, groups_.size() - groups);
    size_t slots = 0;  // the slots of the wide groups that stay
    for (size_t k = groups; k-- > 0;) {
      if (groups_[k].wide != kNarrowGroup) {
        slots = groups_[k].wide + kGroup;
        break;
      }
    }
    wide_.erase(slots, wide_.size() - slots);
    size_t far = far_.size();
    while (far > 0 && far_[far - 1].line >= n) --far;
    far_.erase(far, far_.size() - far);
  }
  // Back to the one line that an empty text has.
  void reset() {
    release();
    push_back(0);
  }
  void release() {
    narrow_.release();
    groups_.release();
    wide_.release();
    far_.release();
  }

 private:
  static constexpr size_t kGroup = 256;
  static constexpr size_t kNarrowLimit = 0x10000;
  static constexpr size_t kNarrowGroup = static_cast<size_t>(-1);
  static constexpr uint32_t kFar = 0xFFFFFFFFu;
  struct Group {
    uint64_t base;  // the start of the group's first line
    size_t wide;    // its first slot, or kNarrowGroup
  };
  struct FarLine {
    size_t line, start;
  };

  // Gives the group slots for all its lines and moves its lines so far there.
  void Widen(Group &g, size_t line) {
    const size_t first = line / kGroup * kGroup;
    g.wide = wide_.size();
    for (size_t k = 0; k < kGroup; ++k) wide_.push_back(first + k < line ? narrow_[first + k] : 0);
  }
  size_t Far(size_t line) const {
    size_t low = 0, high = far_.size();
    while (high - low > 1) {
      const size_t middle = low + (high - low) / 2;
      if (far_[middle].line <= line) {
        low = middle;
      } else {
        high = middle;
      }
    }
    return far_[low].start;
  }

  GrowingArray<uint16_t> narrow_;  // a line's start from its group's, in a narrow group
  GrowingArray<Group> groups_;
  GrowingArray<uint32_t> wide_;  // kGroup slots for each wide group, in group order
  GrowingArray<FarLine> far_;    // in line order
};

// A window's text: UTF-16 units, the last ones (fewer than kBlockUnits) as
// they are and every block of kBlockUnits before them packed: its units one
// byte each below 0x80 and three bytes (0x80 and the unit) else, and those
// bytes compressed by repeats (a length and a distance back in place of
// what the block held before), which a report of paths is full of. Appending
// touches only the last units; reading a packed block unpacks it into a
// one-block cache, so reading along the text unpacks each block once.
class WindowText {
 public:
  WindowText() = default;
  WindowText(const WindowText &) = delete;
  WindowText &operator=(const WindowText &) = delete;
  ~WindowText() { release(); }

  size_t size() const { return blocks_.size() * kBlockUnits + tail_.size(); }
  bool empty() const { return size() == 0; }
  void release();
  WindowText &operator=(std::u16string_view text) {
    release();
    append(text);
    return *this;
  }
  char16_t operator[](size_t unit) const {
    char16_t value = 0;
    Decode(unit, 1, &value);
    return value;
  }
  // Units [at, at + n) into out.
  void Decode(size_t at, size_t n, char16_t *out) const;
  std::u16string substr(size_t at, size_t n) const {
    std::u16string out(n, u'\0');
    Decode(at, n, out.data());
    return out;
  }
  std::u16string str() const { return substr(0, size()); }
  void append(std::u16string_view text);
  void insert(size_t at, std::u16string_view text) { replace(at, 0, text); }
  // Puts `text` in the place of the n units at `at`.
  void replace(size_t at, size_t n, std::u16string_view text);

 private:
  static constexpr size_t kBlockUnits = 16384;
  static constexpr size_t kNone = static_cast<size_t>(-1);
  struct Block {
    unsigned char *packed;  // malloc'd, exactly its size
    uint32_t plain;         // the bytes of the block's units before packing
  };

  void Seal(const char16_t *units);
  const char16_t *Unpacked(size_t block) const;

  GrowingArray<Block> blocks_;
  GrowingArray<char16_t> tail_;
  mutable char16_t *cache_ = nullptr;  // the units of block cached_, malloc'd
  mutable size_t cached_ = kNone;
};

}  // namespace tmuser

#endif
