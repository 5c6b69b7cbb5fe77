// Reads the .res file that resource_blob.S embeds. A .res file is a run of
// entries, each DWORD-aligned: DataSize, HeaderSize, TYPE and NAME (each an
// ordinal 0xFFFF nnnn or a zero-terminated UTF-16 string), DataVersion,
// MemoryFlags, LanguageId, Version, Characteristics, then the data.
#include "posix/user/resources.h"

#include <string.h>

extern "C" const unsigned char TmResourceData[], TmResourceDataEnd[];

namespace tmuser {
namespace {

WORD Word(const unsigned char *p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
DWORD Dword(const unsigned char *p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
         (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// A type or name field of an entry header.
struct Id {
  bool isOrdinal = false;
  WORD ordinal = 0;
  std::u16string name;
};

// Reads an ordinal-or-string field at p (within end); returns past it, or null.
const unsigned char *ReadId(const unsigned char *p, const unsigned char *end, Id *id) {
  if (end - p < 2) return nullptr;
  if (Word(p) == 0xFFFF) {
    if (end - p < 4) return nullptr;
    id->isOrdinal = true;
    id->ordinal = Word(p + 2);
    return p + 4;
  }
  id->isOrdinal = false;
  for (; end - p >= 2; p += 2) {
    char16_t c = Word(p);
    if (c == 0) return p + 2;
    id->name.push_back(c);
  }
  return nullptr;
}

bool NameMatches(const Id &id, LPCSTR name) {
  if (IS_INTRESOURCE(name)) return id.isOrdinal && id.ordinal == LOWORD(name);
  if (name[0] == '#') {
    char *rest = nullptr;
    unsigned long value = strtoul(name + 1, &rest, 10);
    return *rest == 0 && id.isOrdinal && id.ordinal == value;
  }
  if (id.isOrdinal || id.name.size() != strlen(name)) return false;
  for (size_t i = 0; i < id.name.size(); ++i) {
    char16_t a = id.name[i], b = static_cast<unsigned char>(name[i]);
    if (a >= 'a' && a <= 'z') a = static_cast<char16_t>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return true;
}

size_t AlignUp4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

}  // namespace

bool FindResourceData(WORD type, LPCSTR name, ResourceData *found) {
  const unsigned char *begin = TmResourceData, *end = TmResourceDataEnd;
  size_t offset = 0, total = static_cast<size_t>(end - begin);
  while (offset + 8 <= total) {
    const unsigned char *entry = begin + offset;
    DWORD dataSize = Dword(entry), headerSize = Dword(entry + 4);
    if (headerSize < 8 || headerSize > total - offset || dataSize > total - offset - headerSize)
      return false;  // a damaged file: nothing after this point can be trusted
    const unsigned char *headerEnd = entry + headerSize;
    Id typeId, nameId;
    const unsigned char *p = ReadId(entry + 8, headerEnd, &typeId);
    if (p) p = ReadId(p, headerEnd, &nameId);
    if (p) {
      p = begin + AlignUp4(static_cast<size_t>(p - begin));
      // DataVersion (4), MemoryFlags (2), then LanguageId (2).
      if (headerEnd - p >= 8 && typeId.isOrdinal && typeId.ordinal == type &&
          NameMatches(nameId, name)) {
        found->bytes = headerEnd;
        found->size = dataSize;
        found->language = Word(p + 6);
        return true;
      }
    }
    offset = AlignUp4(offset + headerSize + dataSize);
  }
  return false;
}

}  // namespace tmuser

// The program is the only module here, and its handle stands for the embedded
// resources. Other modules are not known.
HMODULE GetModuleHandleA(LPCSTR name) {
  return name ? nullptr : reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
}
