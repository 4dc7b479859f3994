// The floor of a full cordwain run: the least I/O that a correct Maximus 3.xx run of a
// "So Much" CD needs, against which the program's own time is judged. It reads the
// master list once, lists each directory once, opens and reads each directory's list
// once, makes one fstatat for each file the list names, writes each list's copy and
// FILELIST.TXT buffered, and flushes them to the disk once, as a run must before it
// ends. It looks names up in any letter case, as the program must, but checks nothing
// else: no link rule, no staging, no locking.
//
//   cordwain_floor CD-ROOT OUTPUT-DIRECTORY
//
// Lines of the master list: "DIR,Description". Lists are named FILES.BBS in any case;
// a directory without one gets a list built from its names.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

std::string Upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

/// The names of an open directory, read once, by their upper-case spelling.
std::unordered_map<std::string, std::string> ListNames(int fd) {
  std::unordered_map<std::string, std::string> names;
  alignas(8) char buf[32768];
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + off);
      std::string_view name = e->d_name;
      if (name != "." && name != "..") names.emplace(Upper(name), std::string(name));
      off += e->d_reclen;
    }
  }
  return names;
}

std::string ReadWhole(int dirFd, const char* name) {
  std::string text;
  int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

bool WriteWhole(int dirFd, const std::string& name, const std::string& text) {
  int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

/// "  1234  12-31-96" for a file's size and date, as the copies carry them.
std::string SizeAndDate(const struct stat& st) {
  std::tm tm{};
  localtime_r(&st.st_mtime, &tm);
  char text[48];
  std::snprintf(text, sizeof text, "%8lld  %02d-%02d-%02d", static_cast<long long>(st.st_size), tm.tm_mon + 1,
                tm.tm_mday, tm.tm_year % 100);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cordwain_floor CD-ROOT OUTPUT-DIRECTORY\n");
    return 2;
  }
  int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  mkdir(argv[2], 0755);
  int out = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0 || out < 0) {
    std::perror("cordwain_floor");
    return 1;
  }
  auto rootNames = ListNames(root);
  auto master = rootNames.find("WINPOWER.CFG");
  if (master == rootNames.end()) return 1;
  std::string masterText = ReadWhole(root, master->second.c_str());

  std::string fileList;
  std::string control;
  long areas = 0;
  long files = 0;
  for (std::string_view record : Lines(masterText)) {
    std::size_t comma = record.find(',');
    if (comma == std::string_view::npos) continue;
    std::string dirKey = Upper(record.substr(0, comma));
    std::string_view description = record.substr(comma + 1);
    ++areas;
    std::string number = std::to_string(areas);
    control += "FileArea " + number + "\r\n  Desc " + std::string(description) + "\r\nEnd FileArea\r\n\r\n";
    fileList += "\r\n" + std::string(description) + "\r\n";
    auto dir = rootNames.find(dirKey);
    if (dir == rootNames.end()) continue;
    int dirFd = openat(root, dir->second.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) continue;
    auto names = ListNames(dirFd);
    std::string copy = "\r\n " + number + "   " + std::string(description) + "\r\n\r\n";
    auto entry = [&](const std::string& onDisk, std::string_view rest) {
      struct stat st {};
      if (fstatat(dirFd, onDisk.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
      std::string line = Upper(onDisk) + SizeAndDate(st) + "  " + std::string(rest) + "\r\n";
      copy += line;
      fileList += line;
      ++files;
    };
    auto list = names.find("FILES.BBS");
    if (list != names.end()) {
      std::string text = ReadWhole(dirFd, list->second.c_str());
      for (std::string_view line : Lines(text)) {
        std::size_t cut = line.find(' ');
        auto onDisk = names.find(Upper(line.substr(0, cut)));
        if (line.empty() || line[0] == ' ' || onDisk == names.end()) {
          copy += std::string(line) + "\r\n";
          continue;
        }
        entry(onDisk->second, cut == std::string_view::npos ? std::string_view() : line.substr(cut));
      }
    } else {
      for (const auto& [key, onDisk] : names) entry(onDisk, "");
    }
    close(dirFd);
    WriteWhole(out, number + ".BBS", copy);
  }
  fileList += "\r\n " + std::to_string(files) + " Files in " + std::to_string(areas) + " areas.\r\n";
  bool ok = WriteWhole(out, "FILELIST.TXT", fileList) && WriteWhole(out, "FILEAREA.CTL", control);
  // A correct run's outputs are on the disk before it ends: one flush of the file system.
  ok = syncfs(out) == 0 && ok;
  close(root);
  close(out);
  return ok ? 0 : 1;
}
