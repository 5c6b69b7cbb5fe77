/*
 * Reads folder trees from the host file system into maps and compares the maps taken before and
 * after a run. The four-argument Take gathers the three folders and their surroundings into a
 * World. The checks look paths up in indexes that ignore ASCII case, and return one line per
 * failure, so an empty vector means that all holds. An index points into its tree, which must
 * outlive it.
 */
#include "support/native/Snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace snapshot {

namespace {

// In one read: the trees hold files of several MiB, and a byte-wise read is
// slow in the sanitizer build.
std::string ReadAll(const fs::path &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // The file was opened at its end, so tellg gives its size. A failed open gives -1, which max
  // turns into 0 and so into empty bytes.
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Keeps only what was really read, should the file have shrunk since its size was taken.
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

void Walk(const fs::path &root, const fs::path &folder, const std::vector<std::string> &skip,
          Tree &out) {
  // With an error code, a folder that cannot be opened gives an empty range, not an exception.
  std::error_code error;
  for (const fs::directory_entry &item : fs::directory_iterator(folder, error)) {
    std::string relative = fs::relative(item.path(), root).generic_string();
    // The whole relative path must match: "src" leaves out that folder with everything below it,
    // since the walk does not enter it, but "a/src" stays in.
    if (std::find(skip.begin(), skip.end(), relative) != skip.end()) continue;
    struct stat facts;
    // lstat describes a link itself, so a link to a folder is not S_ISDIR and the walk cannot
    // leave the tree through it.
    if (lstat(item.path().c_str(), &facts) != 0) continue;
    Entry entry;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    entry.mode = facts.st_mode & 07777;
    entry.writeNanos = int64_t(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
    if (S_ISDIR(facts.st_mode)) {
      entry.folder = true;
      entry.writeNanos = 0;  // a folder's time changes with what it holds
      out[relative + "/"] = entry;
      Walk(root, item.path(), skip, out);
    } else {
      // A link's target is not recorded, so all links compare equal in `bytes`.
      entry.bytes = S_ISLNK(facts.st_mode) ? "<link>" : ReadAll(item.path());
      out[relative] = entry;
    }
  }
}

// Windows names ignore ASCII case; the trees here are ASCII.
std::string Folded(std::string path) {
  for (char &c : path)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return path;
}

std::map<std::string, const Entry *> ByFoldedName(const Tree &tree) {
  std::map<std::string, const Entry *> out;
  // Names that differ only in case share one slot, and the last in map order stays: of "A" and
  // "a", "a" is kept.
  for (const auto &[path, entry] : tree) out[Folded(path)] = &entry;
  return out;
}

// Folds the asked path as the index was folded, so "Sub/A.txt" finds "sub/a.txt"; null when there
// is no such path.
const Entry *Find(const std::map<std::string, const Entry *> &index, const std::string &path) {
  auto found = index.find(Folded(path));
  return found == index.end() ? nullptr : found->second;
}

bool IsRunLog(const std::string &path) { return path == "Twinmirror.log"; }

// A run's lock, which a killed run leaves behind natively (Windows deletes
// it with the process's handles): no version, and taken by the next run.
bool IsRunLock(const std::string &path) { return path == "Twinmirror.lock"; }

const std::string kPartialSuffix = ".Twinmirror-partial";

}  // namespace

Tree Take(const std::string &hostRoot) { return TakeAround(hostRoot, {}); }

Tree TakeAround(const std::string &hostRoot, const std::vector<std::string> &skip) {
  Tree out;
  Walk(hostRoot, hostRoot, skip, out);
  return out;
}

bool IsPartial(const std::string &relative) {
  // The size test keeps the subtraction from wrapping on short names, and a path that is the
  // suffix alone is no leftover.
  return relative.size() > kPartialSuffix.size() &&
         relative.compare(relative.size() - kPartialSuffix.size(), kPartialSuffix.size(),
                          kPartialSuffix) == 0;
}

World Take(const std::string &base, const std::string &source, const std::string &dest,
           const std::string &diff) {
  World world;
  world.base = base;
  world.source = Take(base + "/" + source);
  world.dest = Take(base + "/" + dest);
  world.diff = Take(base + "/" + diff);
  world.around = TakeAround(base, {source, dest, diff});
  return world;
}

std::vector<std::string> CheckNothingLost(const World &before, const World &after,
                                          bool partialsAllowed) {
  std::vector<std::string> failures;
  auto fail = [&](const std::string &what, const std::string &path) {
    failures.push_back(what + ": " + path);
  };
  // Whole entries are compared here, so a changed time or mode counts as well as changed bytes.
  if (after.source != before.source) fail("the source changed", "");
  if (after.around != before.around) fail("something outside the three folders changed", "");

  auto destBefore = ByFoldedName(before.dest);
  auto destAfter = ByFoldedName(after.dest);
  auto diffAfter = ByFoldedName(after.diff);
  auto source = ByFoldedName(before.source);
  auto diffBefore = ByFoldedName(before.diff);

  for (const auto &[path, old] : before.dest) {
    if (old.folder || IsPartial(path) || IsRunLock(path)) continue;  // no version to keep
    const Entry *here = Find(destAfter, path);
    const Entry *kept = Find(diffAfter, path);
    // The old bytes must be at the same path in either folder. If a.txt held "old" and now holds
    // "new", the difference folder's a.txt must hold "old".
    if (!(here && here->bytes == old.bytes) && !(kept && kept->bytes == old.bytes))
      fail("a version the destination held is gone", path);
  }
  for (const auto &[path, now] : after.dest) {
    if (now.folder) continue;
    // Leftovers skip the version check below, since a half-written file matches no version.
    if (IsPartial(path) || IsRunLock(path)) {
      if (!partialsAllowed) fail("a leftover in the destination", path);
      continue;
    }
    const Entry *old = Find(destBefore, path);
    const Entry *from = Find(source, path);
    // Only the old content or the source's passes; a file cut off halfway matches neither.
    if (!(old && old->bytes == now.bytes) && !(from && from->bytes == now.bytes))
      fail("a destination name holds no whole version", path);
  }
  for (const auto &[path, now] : after.diff) {
    // The log is the run's own output, not a saved version. The exact path match exempts it only
    // at the folder's root.
    if (now.folder || IsRunLog(path)) continue;
    if (IsPartial(path) || IsRunLock(path)) {
      if (!partialsAllowed) fail("a leftover in the difference folder", path);
      continue;
    }
    const Entry *saved = Find(diffBefore, path);
    const Entry *old = Find(destBefore, path);
    // A copy already there before the run passes too, so earlier saves are not reported.
    if (!(saved && saved->bytes == now.bytes) && !(old && old->bytes == now.bytes))
      fail("a saved copy is no whole former destination version", path);
  }
  return failures;
}

std::vector<std::string> CheckMirrored(const World &after) {
  std::vector<std::string> failures;
  auto dest = ByFoldedName(after.dest);
  auto source = ByFoldedName(after.source);
  for (const auto &[path, entry] : after.source) {
    // Modes are not compared below, and folders differ only by kind, as Walk sets their times to
    // 0.
    const Entry *copy = Find(dest, path);
    if (copy == nullptr) {
      failures.push_back("missing in the destination: " + path);
    } else if (copy->folder != entry.folder || copy->bytes != entry.bytes ||
               copy->writeNanos != entry.writeNanos) {
      failures.push_back("differs in the destination: " + path);
    }
  }
  // The first pass cannot see names that only the destination has; leftovers are reported here as
  // extra.
  for (const auto &[path, entry] : after.dest) {
    if (Find(source, path) == nullptr) failures.push_back("extra in the destination: " + path);
  }
  return failures;
}

std::vector<std::string> LeftoversWritten(const World &before, const World &after) {
  std::vector<std::string> out;
  for (const auto &[path, entry] : after.diff) {
    if (!IsPartial(path)) continue;
    // For example, sub/a.txt.Twinmirror-partial gives sub/a.txt.
    const std::string real = path.substr(0, path.size() - kPartialSuffix.size());
    auto was = before.diff.find(real), is = after.diff.find(real);
    // A leftover counts only when the file under its real name is new or changed, that is, when
    // this run saved there. One beside an unchanged or absent file is passed over.
    if (is != after.diff.end() && (was == before.diff.end() || !(was->second == is->second)))
      out.push_back(path);
  }
  return out;
}

}  // namespace snapshot
