// Parses the two dialog template formats. Both are little-endian runs of
// WORDs and DWORDs with UTF-16 strings; each item starts on a DWORD boundary
// (counted from the template's start, which the resource data keeps aligned).
#include "posix/user/dialog_template.h"

namespace tmuser {
namespace {

constexpr DWORD kDsSetFont = 0x40;

// A bounds-checked reader over the template's bytes.
class Reader {
 public:
  Reader(const unsigned char *bytes, size_t size) : bytes_(bytes), size_(size) {}
  bool ok() const { return ok_; }

  WORD Word() {
    if (!Need(2)) return 0;
    WORD w = static_cast<WORD>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return w;
  }
  DWORD Dword() {
    DWORD low = Word();
    return low | (static_cast<DWORD>(Word()) << 16);
  }
  short Short() { return static_cast<short>(Word()); }
  void Skip(size_t n) {
    if (Need(n)) at_ += n;
  }
  void AlignDword() { Skip(((at_ + 3) & ~static_cast<size_t>(3)) - at_); }

  // A zero-terminated UTF-16 string.
  std::u16string String() {
    std::u16string text;
    for (WORD unit = Word(); ok_ && unit != 0; unit = Word()) text += static_cast<char16_t>(unit);
    return ok_ ? text : std::u16string();
  }
  // An "sz_Or_Ord" field: 0x0000 none, 0xFFFF and an ordinal, or a string.
  void StringOrOrdinal(WORD *ordinal, std::u16string *text) {
    *ordinal = 0;
    text->clear();
    if (!Need(2)) return;
    WORD first = static_cast<WORD>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    if (first == 0xFFFF) {
      Word();
      *ordinal = Word();
    } else {
      *text = String();
    }
  }

 private:
  bool Need(size_t n) {
    if (!ok_ || size_ - at_ < n) ok_ = false;
    return ok_;
  }
  const unsigned char *bytes_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

void ReadItem(Reader &r, bool extended, DialogItem *item) {
  r.AlignDword();
  if (extended) {
    r.Dword();  // help id
    item->exStyle = r.Dword();
    item->style = r.Dword();
  } else {
    item->style = r.Dword();
    item->exStyle = r.Dword();
  }
  item->x = r.Short();
  item->y = r.Short();
  item->cx = r.Short();
  item->cy = r.Short();
  item->id = extended ? r.Dword() : r.Word();
  std::u16string className;
  r.StringOrOrdinal(&item->classAtom, &className);
  for (char16_t unit : className) item->className += unit < 0x80 ? static_cast<char>(unit) : '?';
  WORD titleOrdinal = 0;  // an icon or bitmap resource for a static: no text
  r.StringOrOrdinal(&titleOrdinal, &item->text);
  WORD extra = r.Word();
  // An extended item counts the bytes after the count; a classic one's count
  // includes the count word itself.
  if (extended)
    r.Skip(extra);
  else if (extra > 2)
    r.Skip(extra - 2);
}

}  // namespace

bool ParseDialogTemplate(const unsigned char *bytes, size_t size, DialogTemplate *out) {
  Reader r(bytes, size);
  *out = DialogTemplate();
  WORD first = r.Word(), second = r.Word();
  out->extended = first == 1 && second == 0xFFFF;
  if (out->extended) {
    r.Dword();  // help id
    out->exStyle = r.Dword();
    out->style = r.Dword();
  } else {
    out->style = first | (static_cast<DWORD>(second) << 16);
    out->exStyle = r.Dword();
  }
  WORD count = r.Word();
  out->x = r.Short();
  out->y = r.Short();
  out->cx = r.Short();
  out->cy = r.Short();
  WORD ordinal = 0;
  std::u16string name;
  r.StringOrOrdinal(&ordinal, &name);
  out->hasMenu = ordinal != 0 || !name.empty();
  r.StringOrOrdinal(&ordinal, &name);
  out->hasClass = ordinal != 0 || !name.empty();
  out->caption = r.String();
  if (out->style & kDsSetFont) {
    out->pointSize = r.Word();
    if (out->extended) r.Skip(4);  // weight, italic, charset
    out->fontName = r.String();
  }
  out->items.resize(count);
  for (DialogItem &item : out->items) ReadItem(r, out->extended, &item);
  return r.ok();
}

}  // namespace tmuser
