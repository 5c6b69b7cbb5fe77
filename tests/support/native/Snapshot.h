// What a faulted or killed run must leave behind, read from the host file
// system directly (never through the layer under test): snapshots of the
// three folders and of everything around them, and the checks that nothing
// a run was trusted with is lost.
#ifndef TWINMIRROR_TESTS_SNAPSHOT_H
#define TWINMIRROR_TESTS_SNAPSHOT_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace snapshot {

struct Entry {
  bool folder = false;
  std::string bytes;
  int64_t writeNanos = 0;
  unsigned mode = 0;
  bool operator==(const Entry &) const = default;
};

// Every file and folder below a host folder, by relative host path ('/'
// separated, folders with a trailing '/'), links not followed.
using Tree = std::map<std::string, Entry>;
Tree Take(const std::string &hostRoot);
// The same, leaving out the named subfolders (relative, without '/').
Tree TakeAround(const std::string &hostRoot, const std::vector<std::string> &skip);

// The leftovers of an unfinished write, recognised by their name.
bool IsPartial(const std::string &relative);

// The state of a run's world before it starts.
struct World {
  std::string base;  // host folder that holds the three and an outside file
  Tree source, dest, diff, around;
};
World Take(const std::string &base, const std::string &source, const std::string &dest,
           const std::string &diff);

// What must hold after a faulted or killed run, whatever it did: the source
// and everything around the three folders unchanged; every file content the
// destination held is still in the destination or the difference folder at
// its path; every real name in the destination holds a whole version (the
// old one or the source's) and every saved copy a whole former destination
// version; leftovers are allowed only where `partialsAllowed`. Returns the
// failures, one line each; empty when all holds.
std::vector<std::string> CheckNothingLost(const World &before, const World &after,
                                          bool partialsAllowed);

// After a complete run: the destination holds exactly the source (names by
// ASCII case, bytes, write times), with no leftover in it.
std::vector<std::string> CheckMirrored(const World &after);
// The leftovers in the difference folder at the paths that a run saved to
// between `before` and `after`: each save must clear its own.
std::vector<std::string> LeftoversWritten(const World &before, const World &after);

}  // namespace snapshot

#endif
