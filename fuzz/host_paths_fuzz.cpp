// The host layer's path mapping and the find operations over arbitrary paths against a
// small real tree on drive D, and the wildcard matching and path splitting over
// arbitrary texts.
//
// Input: newline-separated fields: a path, a wildcard pattern, a name.
//
// The working directory is on drive D, so relative names are on drive D too. (The
// target changes its working directory on the first input: give it absolute paths.)
//
// Properties: a path on drive D maps inside drive D's root and expands without "."
// and ".."; a file opened through a name on drive D lies on drive D, links followed; every entry a search gives
// matches the search's pattern (a name on disk with its version suffix or without,
// never a query's suffix dropped); "*.*" and a name without wildcards (as itself, in
// another letter case) match the name; the parts of a split path put together give
// the path again when none was cut.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/host.h"
#include "support/name_index.h"
#include "support/paths.h"
#include "testing/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

const std::string& DriveRoot() {
  static const std::string root = [] {
    const fs::path cd = cwfuzz::ScratchPath("cd");
    fs::create_directories(cd / "OS2" / "Util");
    fs::create_directories(cd / "os2x");
    fs::create_directories(cd / "Games" / "Arcade");
    for (const char* name : {"Dirs.TXT", "OS2/Util/FILES.BBS", "OS2/Util/files.bbs", "OS2/Util/X.ZIP",
                             "Games/readme", "Games/Arcade/PAC.EXE", "Games/.hidden", "LONG NAME WITH SPACES.txt",
                             "a.b.c", "noext", "Games/score.dat;1"}) {
      cwfuzz::WriteBytes((cd / name).string(), name);
    }
    // Links on the CD: one inside the drive, two that lead off it.
    const fs::path outside = cwfuzz::ScratchPath("outside");
    fs::create_directories(outside);
    cwfuzz::WriteBytes((outside / "secret.txt").string(), "not on the CD");
    fs::create_directory_symlink(outside, cd / "escape");
    fs::create_directory_symlink("../..", cd / "Games" / "up");
    fs::create_directory_symlink("OS2", cd / "inside");
    fs::create_symlink(outside / "secret.txt", cd / "secret.lnk");
    setenv("DOS_DRIVE_D", cd.c_str(), 1);
    // Working inside drive D, relative names and names from the drive's root ("\X")
    // are on drive D too and must stay there.
    fs::current_path(cd / "OS2");
    return fs::canonical(cd).string();
  }();
  return root;
}

std::string Folded(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// True when a DOS path names drive D through the working directory: relative, or
// from the current drive's root.
bool OnCurrentDrive(std::string_view path) {
  path = path.substr(0, path.find('\0'));
  if (path.size() >= 2 && path[1] == ':') return false;
  return path.empty() || path[0] != '/';
}

// No "." or ".." left among the components of an expanded path.
void CheckExpanded(const std::string& expanded) {
  std::size_t start = 0;
  while (start <= expanded.size()) {
    std::size_t end = expanded.find_first_of("\\/", start);
    if (end == std::string::npos) end = expanded.size();
    const std::string_view part = std::string_view(expanded).substr(start, end - start);
    CWFUZZ_CHECK(part != "." && part != "..", "an expanded path keeps . or ..");
    start = end + 1;
  }
}

bool Within(const std::string& p, const std::string& root) {
  return p == root || (p.compare(0, root.size(), root) == 0 && p.size() > root.size() && p[root.size()] == '/');
}

void CheckOnDriveD(std::string_view dosPath) {
  const cw::host::HostPath mapped = cw::host::MapPath(dosPath);
  if (mapped.code != 0) return;
  const std::string& root = DriveRoot();
  const std::string& p = mapped.path;
  // A file read through a name on drive D is on drive D, links followed.
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    int fd = -1;
    if (cw::host::OpenRead(dosPath, &fd) == 0) {
      (void)cw::host::CloseFile(fd);
      std::error_code error;
      const std::string real = fs::canonical(p, error).string();
      CWFUZZ_CHECK(!error && Within(real, root), "a file off drive D was opened through a link on it");
    }
  }
  CWFUZZ_CHECK(Within(p, root), "a path on drive D maps outside its root");
  CWFUZZ_CHECK(p.find("/../") == std::string::npos && (p.size() < 3 || p.compare(p.size() - 3, 3, "/..") != 0),
               "a mapped path still climbs with ..");
}

std::string_view LastComponent(std::string_view path) {
  std::size_t nul = path.find('\0');
  if (nul != std::string_view::npos) path = path.substr(0, nul);
  std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void CheckSearch(const std::string& pattern, std::uint16_t attributes) {
  cw::SearchRecord rec;
  cw::FindFirstEntry(pattern, attributes, rec);
  const std::string_view wanted = LastComponent(pattern);
  int found = 0;
  while (cw::LastFindError() == 0 && found < 100) {
    CWFUZZ_CHECK(!rec.name.empty(), "a search gave an entry without a name");
    if (rec.name != "." && rec.name != ".." && !wanted.empty()) {
      // Only names on the disk carry a version suffix: 'readme' finds 'README;1', but
      // 'os2;1' never finds 'OS2'.
      CWFUZZ_CHECK(cw::WildcardMatch(wanted, rec.name) || cw::WildcardMatch(wanted, cw::NameKey(rec.name)),
                   "a search gave an entry its pattern does not match");
    }
    ++found;
    cw::FindNextEntry(rec);
  }
  cw::EndFind(rec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)DriveRoot();
  std::string_view fields[3];
  cwfuzz::SplitFields(bytes, '\n', fields);
  const std::string_view path = fields[0];

  // Mapping: the path as it stands (wherever it leads), and put on drive D.
  const cw::host::HostPath any = cw::host::MapPath(path);
  CWFUZZ_CHECK(any.code != 0 || !any.path.empty(), "a mapped path is empty without a code");
  for (std::string_view prefix : {"D:\\", "D:", "d:/"}) {
    CheckOnDriveD(std::string(prefix) + std::string(path));
  }
  CWFUZZ_CHECK(cw::host::CurrentDrive() == 'D', "the working directory is not on drive D");
  if (OnCurrentDrive(path)) CheckOnDriveD(path);
  std::uint64_t fileSize = 0;
  (void)cw::host::FileSize(std::string("D:\\") + std::string(path), &fileSize);
  (void)cw::NameExists(std::string("D:\\") + std::string(path));

  // Searches on drive D with the path as pattern.
  const auto attributes = static_cast<std::uint16_t>(fields[1].empty() ? cw::kAttrAnyEntry
                                                                       : static_cast<std::uint8_t>(fields[1][0]));
  CheckSearch("D:\\" + std::string(path), attributes);
  CheckSearch("D:\\" + std::string(path), cw::kAttrAnyEntry);

  // Wildcards.
  const std::string_view pattern = fields[1];
  const std::string_view name = fields[2];
  (void)cw::WildcardMatch(pattern, name);
  if (!name.empty()) {
    CWFUZZ_CHECK(cw::WildcardMatch("*.*", name), "*.* does not match a name");
    CWFUZZ_CHECK(cw::WildcardMatch("*", name), "* does not match a name");
    if (name.find_first_of("?*") == std::string_view::npos) {
      CWFUZZ_CHECK(cw::WildcardMatch(name, name), "a name does not match itself");
      CWFUZZ_CHECK(cw::WildcardMatch(Folded(name, true), Folded(name, false)), "letter case counted in a match");
    }
  }

  // Splitting and expanding.
  std::string dir, base, ext;
  const std::uint16_t flags = cw::SplitPath(path, &dir, &base, &ext);
  if (dir.size() < 256 && base.size() < 8 && ext.size() < 4) {
    CWFUZZ_CHECK(dir + base + ext == path, "the split parts do not give the path");
  }
  CWFUZZ_CHECK(((flags & 4) != 0) == !dir.empty(), "directory flag differs from the part");
  const std::string expanded = cw::ExpandPath(path);
  CWFUZZ_CHECK(expanded.find('\0') == std::string::npos, "an expanded path holds a NUL");
  if (OnCurrentDrive(path)) {
    CWFUZZ_CHECK(expanded.compare(0, 3, "D:\\") == 0, "a path on the current drive expands elsewhere");
    CheckExpanded(expanded);
  }
  const std::string expandedOnD = cw::ExpandPath("D:" + std::string(path));
  CWFUZZ_CHECK(expandedOnD.compare(0, 3, "D:\\") == 0, "a path on drive D expands elsewhere");
  CheckExpanded(expandedOnD);
  (void)cw::SearchFileOnPath(fields[2], fields[1]);
  return 0;
}
