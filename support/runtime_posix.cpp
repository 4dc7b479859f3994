// What the host shows of a path that an operation failed on, for the line that explains
// a run-time error: which directory on the way is missing, what stands at the path, and
// whether the process may write there.
#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include "support/runtime.h"

namespace cw {

HostPathFacts ProbeHostPath(const std::string& path) {
  HostPathFacts f;
  if (path.empty() || path[0] != '/') return f;
  // Each directory on the way, from the root down; the first that is missing or is no
  // directory is why nothing below it can be found or made.
  std::string nearest = "/";
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    struct stat st {};
    int rc = stat(dir.c_str(), &st);
    if (rc != 0 && errno != ENOENT) return f;  // cannot be searched: nothing more to tell
    if (rc != 0 || !S_ISDIR(st.st_mode)) {
      f.blocked = dir;
      f.blockedMissing = rc != 0;
      break;
    }
    nearest = dir;
  }
  struct stat st {};
  if (f.blocked.empty() && stat(path.c_str(), &st) == 0) {
    f.exists = true;
    f.isDirectory = S_ISDIR(st.st_mode);
    f.isPlainFile = S_ISREG(st.st_mode);
    f.readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    f.writable = access(path.c_str(), W_OK) == 0;
  }
  if (f.blocked.empty()) f.parentWritable = access(nearest.c_str(), W_OK) == 0;
  struct statvfs vfs {};
  f.readOnlyFileSystem = statvfs(nearest.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0;
  return f;
}

const char* ProgramShortName() { return program_invocation_short_name; }

std::string SystemErrorText(int err) {
  std::string text = std::strerror(err);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

}  // namespace cw
