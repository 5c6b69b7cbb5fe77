// A window's text in packed blocks (growing_array.h). A block's units are
// first written one byte each below 0x80 and as 0x80 and the unit's two
// bytes else; those bytes are then written as runs, each a token byte (the
// count of new bytes in its high four bits, the length of the repeat less 4
// in its low four, 15 meaning that bytes of 255 and a last byte below 255
// add to it), the new bytes, and the repeat's distance back in two bytes.
// The last run has new bytes only. A repeat is found by a table of where
// each 4-byte hash was last seen, and taken as far as it matches.
#include <string.h>

#include <new>

#include "posix/user/growing_array.h"

namespace tmuser {
namespace {

constexpr size_t kMinRepeat = 4;
constexpr int kHashBits = 13;

uint32_t Read32(const unsigned char *p) {
  uint32_t value;
  memcpy(&value, p, sizeof value);
  return value;
}

uint32_t HashOf(uint32_t four) { return (four * 2654435761u) >> (32 - kHashBits); }

unsigned char *PutCount(unsigned char *out, size_t rest) {
  while (rest >= 255) {
    *out++ = 255;
    rest -= 255;
  }
  *out++ = static_cast<unsigned char>(rest);
  return out;
}

unsigned char *PutRun(unsigned char *out, const unsigned char *fresh, size_t freshCount,
                      size_t distance, size_t repeat) {
  const size_t repeatCode = repeat ? repeat - kMinRepeat : 0;
  *out++ = static_cast<unsigned char>((freshCount < 15 ? freshCount : 15) << 4 |
                                      (repeatCode < 15 ? repeatCode : 15));
  if (freshCount >= 15) out = PutCount(out, freshCount - 15);
  memcpy(out, fresh, freshCount);
  out += freshCount;
  if (repeat) {
    *out++ = static_cast<unsigned char>(distance & 0xFF);
    *out++ = static_cast<unsigned char>(distance >> 8);
    if (repeatCode >= 15) out = PutCount(out, repeatCode - 15);
  }
  return out;
}

// At most n + n / 255 + 16 bytes; the input is shorter than 65,535 bytes.
size_t Compress(const unsigned char *in, size_t n, unsigned char *out) {
  uint16_t seen[1 << kHashBits] = {};  // a position + 1, 0 for none
  unsigned char *const start = out;
  size_t fresh = 0, i = 0;
  while (i + kMinRepeat <= n) {
    const uint32_t four = Read32(in + i);
    const uint32_t hash = HashOf(four);
    const size_t candidate = seen[hash];
    seen[hash] = static_cast<uint16_t>(i + 1);
    if (candidate == 0 || Read32(in + candidate - 1) != four) {
      ++i;
      continue;
    }
    const size_t from = candidate - 1;
    size_t repeat = kMinRepeat;
    while (i + repeat < n && in[from + repeat] == in[i + repeat]) ++repeat;
    out = PutRun(out, in + fresh, i - fresh, i - from, repeat);
    i += repeat;
    fresh = i;
    if (i - 2 + kMinRepeat <= n) seen[HashOf(Read32(in + i - 2))] = static_cast<uint16_t>(i - 1);
  }
  out = PutRun(out, in + fresh, n - fresh, 0, 0);
  return static_cast<size_t>(out - start);
}

size_t TakeCount(const unsigned char *&in, size_t count) {
  unsigned char more;
  do {
    more = *in++;
    count += more;
  } while (more == 255);
  return count;
}

void Expand(const unsigned char *in, unsigned char *out, size_t n) {
  size_t at = 0;
  for (;;) {
    const unsigned char token = *in++;
    size_t fresh = token >> 4;
    if (fresh == 15) fresh = TakeCount(in, fresh);
    memcpy(out + at, in, fresh);
    in += fresh;
    at += fresh;
    if (at >= n) return;
    const size_t distance = static_cast<size_t>(in[0]) | static_cast<size_t>(in[1]) << 8;
    in += 2;
    size_t repeat = token & 15;
    if (repeat == 15) repeat = TakeCount(in, repeat);
    repeat += kMinRepeat;
    // A repeat may overlap what it writes: byte by byte.
    const unsigned char *from = out + at - distance;
    for (size_t k = 0; k < repeat; ++k) out[at + k] = from[k];
    at += repeat;
  }
}

void *Allocate(size_t bytes) {
  void *p = malloc(bytes);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void WindowText::release() {
  for (const Block &b : blocks_) free(b.packed);
  blocks_.release();
  tail_.release();
  free(cache_);
  cache_ = nullptr;
  cached_ = kNone;
}

// Packs kBlockUnits units as the next block.
void WindowText::Seal(const char16_t *units) {
  unsigned char *bytes = static_cast<unsigned char *>(Allocate(kBlockUnits * 3));
  size_t k = 0;
  for (size_t i = 0; i < kBlockUnits; ++i) {
    const char16_t unit = units[i];
    if (unit < 0x80) {
      bytes[k++] = static_cast<unsigned char>(unit);
    } else {
      bytes[k++] = 0x80;
      bytes[k++] = static_cast<unsigned char>(unit & 0xFF);
      bytes[k++] = static_cast<unsigned char>(unit >> 8);
    }
  }
  unsigned char *packed = static_cast<unsigned char *>(malloc(k + k / 255 + 16));
  if (packed == nullptr) {
    free(bytes);
    throw std::bad_alloc();
  }
  const size_t size = Compress(bytes, k, packed);
  free(bytes);
  void *fitted = realloc(packed, size);
  Block block{fitted ? static_cast<unsigned char *>(fitted) : packed, static_cast<uint32_t>(k)};
  try {
    blocks_.push_back(block);
  } catch (...) {
    free(block.packed);
    throw;
  }
}

const char16_t *WindowText::Unpacked(size_t block) const {
  if (cached_ == block) return cache_;
  if (cache_ == nullptr) cache_ = static_cast<char16_t *>(Allocate(kBlockUnits * sizeof(char16_t)));
  const Block &b = blocks_[block];
  unsigned char *bytes = static_cast<unsigned char *>(Allocate(b.plain));
  Expand(b.packed, bytes, b.plain);
  for (size_t k = 0, i = 0; i < kBlockUnits; ++i) {
    if (bytes[k] != 0x80) {
      cache_[i] = bytes[k++];
    } else {
      cache_[i] = static_cast<char16_t>(bytes[k + 1] | bytes[k + 2] << 8);
      k += 3;
    }
  }
  free(bytes);
  cached_ = block;
  return cache_;
}

void WindowText::Decode(size_t at, size_t n, char16_t *out) const {
  const size_t packed = blocks_.size() * kBlockUnits;
  while (n > 0 && at < packed) {
    const size_t offset = at % kBlockUnits;
    const size_t take = n < kBlockUnits - offset ? n : kBlockUnits - offset;
    memcpy(out, Unpacked(at / kBlockUnits) + offset, take * sizeof(char16_t));
    out += take;
    at += take;
    n -= take;
  }
  if (n > 0) memcpy(out, tail_.data() + (at - packed), n * sizeof(char16_t));
}

// The last block is filled first; whole blocks of the text are packed as
// they are, without passing through the last units.
void WindowText::append(std::u16string_view text) {
  if (tail_.size() + text.size() < kBlockUnits) {
    tail_.insert(tail_.size(), text.data(), text.size());
    return;
  }
  if (!tail_.empty()) {
    const size_t fill = kBlockUnits - tail_.size();
    tail_.insert(tail_.size(), text.data(), fill);
    Seal(tail_.data());
    tail_.erase(0, tail_.size());
    text.remove_prefix(fill);
  }
  for (; text.size() >= kBlockUnits; text.remove_prefix(kBlockUnits)) Seal(text.data());
  tail_.insert(0, text.data(), text.size());
}

// An edit anywhere but at the end packs again every block from the one it
// touches on.
void WindowText::replace(size_t at, size_t n, std::u16string_view text) {
  if (at == size() && n == 0) {
    append(text);
    return;
  }
  size_t first = at / kBlockUnits;
  if (first > blocks_.size()) first = blocks_.size();
  std::u16string rest = substr(first * kBlockUnits, size() - first * kBlockUnits);
  rest.replace(at - first * kBlockUnits, n, text);
  for (size_t b = first; b < blocks_.size(); ++b) free(blocks_[b].packed);
  blocks_.erase(first, blocks_.size() - first);
  tail_.release();
  if (cached_ != kNone && cached_ >= first) cached_ = kNone;
  append(rest);
}

}  // namespace tmuser
