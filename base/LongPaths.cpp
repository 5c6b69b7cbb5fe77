#include "base/LongPaths.h"

namespace {

const WCHAR kLongPrefix[] = WTEXT("\\\\?\\");
const WCHAR kLongNetworkPrefix[] = WTEXT("\\\\?\\UNC\\");
const WCHAR kNetworkPrefix[] = WTEXT("\\\\");

constexpr size_t kLongUnits = sizeof kLongPrefix / sizeof kLongPrefix[0] - 1;
constexpr size_t kLongNetworkUnits = sizeof kLongNetworkPrefix / sizeof kLongNetworkPrefix[0] - 1;
constexpr size_t kNetworkUnits = sizeof kNetworkPrefix / sizeof kNetworkPrefix[0] - 1;

}  // namespace

PathPrefix PrefixOf(const WideString &path) {
  if (path.compare(0, kLongNetworkUnits, kLongNetworkPrefix) == 0) return PathPrefix::kLongNetwork;
  if (path.compare(0, kLongUnits, kLongPrefix) == 0) return PathPrefix::kLong;
  if (path.compare(0, kNetworkUnits, kNetworkPrefix) == 0) return PathPrefix::kNetwork;
  return PathPrefix::kNone;
}

size_t PrefixUnits(PathPrefix prefix) {
  switch (prefix) {
    case PathPrefix::kLong:
      return kLongUnits;
    case PathPrefix::kLongNetwork:
      return kLongNetworkUnits;
    case PathPrefix::kNetwork:
      return kNetworkUnits;
    case PathPrefix::kNone:
      break;
  }
  return 0;
}

WideString LongForm(const WideString &absolute) {
  switch (PrefixOf(absolute)) {
    case PathPrefix::kLong:
    case PathPrefix::kLongNetwork:
      return absolute;
    case PathPrefix::kNetwork:
      return kLongNetworkPrefix + absolute.substr(kNetworkUnits);
    case PathPrefix::kNone:
      break;
  }
  return kLongPrefix + absolute;
}

WideString ShownPath(const WideString &path) {
  switch (PrefixOf(path)) {
    case PathPrefix::kLongNetwork:
      return kNetworkPrefix + path.substr(kLongNetworkUnits);
    case PathPrefix::kLong:
      return path.substr(kLongUnits);
    case PathPrefix::kNetwork:
    case PathPrefix::kNone:
      break;
  }
  return path;
}

bool JoinPath(WideString &out, const WideString &root, const WCHAR *path) {
  out.assign(root);
  out.append(path);
  return PathFits(out);
}
