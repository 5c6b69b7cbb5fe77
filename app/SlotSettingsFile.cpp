// Twinmirror.ini: decoded and split into lines by hand (the profile calls
// neither read UTF-16LE files as such on every system nor keep what they do
// not know), and saved by rename as Config.dat is.
#include "app/SlotSettingsFile.h"

#include <stdio.h>
#include <string.h>

#include "report/RunReport.h"

const WCHAR kSlotSettingsFileName[] = WTEXT("Twinmirror.ini");

namespace {

// A settings file of more than this is not one that the program wrote.
constexpr DWORD kLargestFileBytes = 1 << 20;

const SlotKey kKeys[] = {SlotKey::kVersions, SlotKey::kKeepDays, SlotKey::kExclude,
                         SlotKey::kIgnoreHourShift};

bool IsBlank(WCHAR unit) { return unit == ' ' || unit == '\t'; }

WideString Trimmed(const WideString &text, size_t begin, size_t end) {
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

WCHAR AsciiUpper(WCHAR unit) { return unit >= 'a' && unit <= 'z' ? WCHAR(unit - 32) : unit; }

bool SameAscii(const WideString &text, const char *ascii) {
  size_t length = strlen(ascii);
  if (text.size() != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (AsciiUpper(text[i]) != AsciiUpper(WCHAR(ascii[i]))) return false;
  return true;
}

WideString Ascii(const char *text) {
  WideString out;
  for (; *text != '\0'; ++text) out += WCHAR(*text);
  return out;
}

// The name of a section header line ("[Slot3]"), or false for another line.
bool SectionName(const WideString &line, WideString *name) {
  WideString trimmed = Trimmed(line, 0, line.size());
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  *name = Trimmed(trimmed, 1, trimmed.size() - 1);
  return true;
}

// The key and value of a "key=value" line; comments (';', '#') have none.
bool KeyValue(const WideString &line, WideString *key, WideString *value) {
  size_t equals = line.find(WCHAR('='));
  if (equals == WideString::npos) return false;
  WideString name = Trimmed(line, 0, equals);
  if (name.empty() || name[0] == ';' || name[0] == '#') return false;
  *key = name;
  *value = Trimmed(line, equals + 1, line.size());
  return true;
}

void SectionTitle(int slot, char (&title)[16]) {
  title[0] = 'S';
  title[1] = 'l';
  title[2] = 'o';
  title[3] = 't';
  title[4] = static_cast<char>('0' + slot);
  title[5] = '\0';
}

// The lines of a slot's first section: from its header (or npos) to the
// next header or the end.
void SectionRange(const SlotSettingsFile &file, int slot, size_t *header, size_t *end) {
  char title[16];
  SectionTitle(slot, title);
  *header = WideString::npos;
  *end = file.lines.size();
  for (size_t i = 0; i < file.lines.size(); ++i) {
    WideString name;
    if (!SectionName(file.lines[i], &name)) continue;
    if (*header != WideString::npos) {
      *end = i;
      return;
    }
    if (SameAscii(name, title)) *header = i;
  }
}

WideString *TextOf(SlotSettings &settings, SlotKey key) {
  switch (key) {
    case SlotKey::kVersions:
      return &settings.versionsText;
    case SlotKey::kKeepDays:
      return &settings.keepDaysText;
    case SlotKey::kExclude:
      return &settings.excludeText;
    case SlotKey::kIgnoreHourShift:
      return &settings.ignoreHourShiftText;
    case SlotKey::kNone:
      break;
  }
  return nullptr;
}

WideString Number(int value) {
  char text[16];
  int length = snprintf(text, sizeof text, "%d", value);
  WideString out;
  for (int i = 0; i < length && i < static_cast<int>(sizeof text); ++i) out += WCHAR(text[i]);
  return out;
}

WideString ValueOf(const SlotSettings &settings, SlotKey key) {
  switch (key) {
    case SlotKey::kVersions:
      return Number(settings.versions);
    case SlotKey::kKeepDays:
      return Number(settings.keepDays);
    case SlotKey::kExclude:
      return settings.exclude;
    case SlotKey::kIgnoreHourShift:
      return Number(settings.ignoreHourShift ? 1 : 0);
    case SlotKey::kNone:
      break;
  }
  return WideString();
}

// Splits UTF-16 text into lines at LF, each losing a CR before it. Unpaired
// surrogates and NUL units make it no text of ours.
bool SplitLines(const WCHAR *units, size_t count, std::vector<WideString> &lines) {
  WideString line;
  for (size_t i = 0; i < count; ++i) {
    WCHAR unit = units[i];
    if (unit == 0) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 >= count || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      line += unit;
      line += units[++i];
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
      continue;
    }
    line += unit;
  }
  if (!line.empty()) lines.push_back(line);
  return true;
}

bool WriteWhole(HANDLE file, const std::string &bytes) {
  DWORD written = 0;
  return WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace

WideString SlotSettingsPath(const WCHAR *folder) {
  WideString path = folder != nullptr ? WideString(folder) : WideString();
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += WCHAR('\\');
  return path + kSlotSettingsFileName;
}

IniStatus ReadSlotSettingsFile(const WideString &path, SlotSettingsFile &file) {
  file.lines.clear();
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? IniStatus::kMissing
                                                                          : IniStatus::kUnreadable;
  }
  DWORD high = 0;
  DWORD size = GetFileSize(handle, &high);
  // A size of 4 GiB - 1 is taken for the failure it usually is.
  if (size == INVALID_FILE_SIZE) {
    CloseHandle(handle);
    return IniStatus::kUnreadable;
  }
  if (high != 0 || size > kLargestFileBytes) {
    CloseHandle(handle);
    return IniStatus::kDamaged;
  }
  std::string bytes(size, '\0');
  DWORD read = 0;
  bool whole = size == 0 || (ReadFile(handle, bytes.data(), size, &read, nullptr) && read == size);
  CloseHandle(handle);
  if (!whole) return IniStatus::kUnreadable;
  // An empty file holds no settings (one made by hand, say); anything else
  // must be UTF-16LE with its BOM.
  if (size == 0) return IniStatus::kRead;
  if (size % 2 != 0 || size < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE)
    return IniStatus::kDamaged;
  std::vector<WCHAR> units((size - 2) / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<WCHAR>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                  static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
  if (!SplitLines(units.data(), units.size(), file.lines)) {
    file.lines.clear();
    return IniStatus::kDamaged;
  }
  return IniStatus::kRead;
}

SlotSettings SlotSettingsOf(const SlotSettingsFile &file, int slot) {
  SlotSettings settings;
  size_t header = 0, end = 0;
  SectionRange(file, slot, &header, &end);
  if (header == WideString::npos) return settings;
  bool given[5] = {};
  for (size_t i = header + 1; i < end; ++i) {
    WideString key, value;
    if (!KeyValue(file.lines[i], &key, &value)) continue;
    for (SlotKey k : kKeys) {
      if (!SameAscii(key, SlotKeyName(k)) || given[static_cast<int>(k)]) continue;
      given[static_cast<int>(k)] = true;
      *TextOf(settings, k) = value;
    }
  }
  return settings;
}

void PutSlotSettings(SlotSettingsFile &file, int slot, const SlotSettings &settings) {
  size_t header = 0, end = 0;
  SectionRange(file, slot, &header, &end);
  if (header == WideString::npos) {
    char title[16];
    SectionTitle(slot, title);
    if (!file.lines.empty() && !file.lines.back().empty()) file.lines.push_back(WideString());
    file.lines.push_back(Ascii("[") + Ascii(title) + Ascii("]"));
    header = file.lines.size() - 1;
    end = file.lines.size();
  }
  for (SlotKey k : kKeys) {
    WideString line = Ascii(SlotKeyName(k)) + WCHAR('=') + ValueOf(settings, k);
    size_t found = WideString::npos;
    for (size_t i = header + 1; i < end;) {
      WideString key, value;
      if (KeyValue(file.lines[i], &key, &value) && SameAscii(key, SlotKeyName(k))) {
        if (found == WideString::npos) {
          found = i;
          file.lines[i] = line;
        } else {
          file.lines.erase(file.lines.begin() + static_cast<ptrdiff_t>(i));
          --end;
          continue;
        }
      }
      ++i;
    }
    if (found != WideString::npos) continue;
    // After the section's last line that is not blank, so that the blank
    // lines before the next section stay there.
    size_t at = end;
    while (at > header + 1 && Trimmed(file.lines[at - 1], 0, file.lines[at - 1].size()).empty())
      --at;
    file.lines.insert(file.lines.begin() + static_cast<ptrdiff_t>(at), line);
    ++end;
  }
}

bool WriteSlotSettingsFile(const WideString &path, const SlotSettingsFile &file) {
  if (path.empty()) return false;
  std::string bytes = "\xFF\xFE";
  for (const WideString &line : file.lines) {
    for (WCHAR unit : line) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    bytes.append("\r\0\n\0", 4);
  }
  WideString temporary = path + WTEXT(".saving");
  DWORD existing = GetFileAttributesW(path.c_str());
  // As Config.dat: a read-only file is not replaced (Wine run as root would
  // replace it); a hidden or system one stays so.
  DWORD kept = 0;
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) return false;
    kept = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  }
  DeleteFileW(temporary.c_str());  // what a save cut short left there
  HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool whole = WriteWhole(handle, bytes) && FlushFileBuffers(handle);
  CloseHandle(handle);
  if (whole && MoveFileExW(temporary.c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DeleteFileW(temporary.c_str());
  return false;
}

int ShowSlotSettingsReadError(IniStatus status, const WideString &path) {
  if (status == IniStatus::kDamaged)
    return ShowError(kSlotSettingsCaption,
                     "詳細設定ファイルを読み込めません。\n\n"
                     "UTF-16LE（BOM 付き）のテキストではありません。\n%s",
                     path);
  return ShowError(kSlotSettingsCaption, "詳細設定ファイルを読み込めません。\n%s", path);
}

int ShowSlotSettingsWriteError(const WideString &path) {
  return ShowError("■FileSave", "ファイルの書き込みに失敗しました。\n%s", path);
}

WideString PatternsAsLines(const WideString &exclude) {
  WideString lines;
  for (WCHAR unit : exclude) {
    if (unit == '|')
      lines += WTEXT("\r\n");
    else
      lines += unit;
  }
  return lines;
}

WideString PatternsFromLines(const WideString &lines) {
  WideString exclude, line;
  auto take = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return;
    if (!exclude.empty()) exclude += WCHAR('|');
    exclude += line;
    line.clear();
  };
  for (WCHAR unit : lines) {
    if (unit == '\n')
      take();
    else
      line += unit;
  }
  take();
  return exclude;
}
