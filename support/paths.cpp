// Files, paths and directories above the host layer: the find operations, path texts,
// the command line's words, the program's own directory and the scratch-file name.
#include "support/paths.h"

#include <algorithm>
#include <cstdlib>

#include "support/dates.h"
#include "support/host.h"

namespace cw {

struct FindState {
  std::vector<host::DirEntry> entries;
  std::size_t next = 0;
};

namespace {

int g_lastFindError = 0;

struct CommandLine {
  std::string programName;
  std::string argumentText;
  std::vector<std::string> args;  // argv without the program name
};
CommandLine* g_commandLine = nullptr;  // null until SetCommandLine: no system information

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void FillRecord(SearchRecord& rec, const host::DirEntry& e) {
  rec.attribute = e.attribute;
  rec.packedTime = e.packedTime;
  rec.size = e.size;
  rec.name = e.name;
}

/// A host path (as a Linux user types it) rather than a DOS one: it uses "/" only.
bool LooksLikeHostPath(std::string_view path) {
  return path.find('/') != std::string_view::npos && path.find('\\') == std::string_view::npos;
}

std::string WithSeparator(std::string dir) {
  if (dir.empty() || IsSeparator(dir.back())) return dir;
  dir += LooksLikeHostPath(dir) ? '/' : '\\';
  return dir;
}

/// The name part of a path, whole (`SplitPath` cuts it to 8.3).
std::string_view WholeNamePart(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) cut = path.find_last_of(':');
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

/// PATH as a ";"-separated list: the host separates with ":", but a value holding ";"
/// or a single DOS path ('C:\TOOLS') is taken the DOS way.
std::string PathListOf(const char* value) {
  std::string v = value ? value : "";
  if (v.find(';') != std::string::npos) return v;
  if (v.size() >= 3 && v[1] == ':' && IsSeparator(v[2])) return v;
  std::replace(v.begin(), v.end(), ':', ';');
  return v;
}

/// The first of the program-file names that `SearchFileOnPath` finds in `list`.
std::string FindProgramOn(std::string_view name, const std::string& list) {
  std::string whole(WholeNamePart(name));
  std::size_t dot = whole.find_last_of('.');
  std::string base = dot == std::string::npos ? whole : whole.substr(0, dot);
  // Linux programs have no extension, so the name as given is tried first; then the
  // DOS program extensions.
  for (const std::string& candidate : {whole, base + ".COM", base + ".EXE"}) {
    if (candidate.empty()) continue;
    std::string found = SearchFileOnPath(candidate, list);
    if (!found.empty()) return found;
  }
  return "";
}

std::string DirectoryPart(std::string_view path) {
  std::string_view name = WholeNamePart(path);
  return std::string(path.substr(0, path.size() - name.size()));
}

}  // namespace

int LastFindError() { return g_lastFindError; }

void FindFirstEntry(std::string_view pattern, std::uint16_t attributes, SearchRecord& rec) {
  // A new search replaces the record's old one (the system's "new handle" request).
  rec.search.reset();
  auto state = std::make_shared<FindState>();
  g_lastFindError = host::FindEntries(pattern, attributes, &state->entries);
  if (g_lastFindError != 0) return;
  FillRecord(rec, state->entries[0]);
  state->next = 1;
  rec.search = std::move(state);
}

void FindNextEntry(SearchRecord& rec) {
  if (!rec.search) {
    g_lastFindError = 6;  // invalid handle
    return;
  }
  FindState& s = *rec.search;
  if (s.next >= s.entries.size()) {
    g_lastFindError = host::kNoMoreFiles;
    return;
  }
  FillRecord(rec, s.entries[s.next++]);
  g_lastFindError = 0;
}

void EndFind(SearchRecord& rec) { rec.search.reset(); }

bool NameExists(std::string_view path) {
  SearchRecord rec;
  FindFirstEntry(path, kAttrAnyEntry, rec);
  bool found = g_lastFindError == 0;
  EndFind(rec);
  return found;
}

bool FileExists(std::string_view path) {
  SearchRecord rec;
  FindFirstEntry(path, kAttrAnyEntry, rec);
  bool found = g_lastFindError == 0 && (rec.attribute & (kAttrDirectory | kAttrVolume)) == 0;
  EndFind(rec);
  return found;
}

std::uint16_t SplitPath(std::string_view path, std::string* dir, std::string* name, std::string* ext) {
  std::string_view namePart = WholeNamePart(path);
  std::string_view dirPart = path.substr(0, path.size() - namePart.size());
  std::size_t dot = namePart.find_last_of('.');
  std::string_view base = dot == std::string_view::npos ? namePart : namePart.substr(0, dot);
  std::string_view extPart = dot == std::string_view::npos ? std::string_view() : namePart.substr(dot);
  // The DOS buffers: 256 characters of directory, 8 of name, 4 of extension.
  if (dir) *dir = std::string(dirPart.substr(0, 256));
  if (name) *name = std::string(base.substr(0, 8));
  if (ext) *ext = std::string(extPart.substr(0, 4));
  std::uint16_t flags = 0;
  if (namePart.find_first_of("?*") != std::string_view::npos) flags |= 8;
  if (!dirPart.empty()) flags |= 4;
  if (!base.empty()) flags |= 2;
  if (!extPart.empty()) flags |= 1;
  return flags;
}

std::string ExpandPath(std::string_view path) {
  std::size_t nul = path.find('\0');
  if (nul != std::string_view::npos) path = path.substr(0, nul);
  std::string out;
  std::size_t floor = 0;  // what ".." never removes: "X:" (or nothing for a host path)
  char sep = '\\';
  std::string_view rest = path;
  char letter = 0;
  if (rest.size() >= 2 && rest[1] == ':') {
    letter = UpCase(rest[0]);
    rest.remove_prefix(2);
  } else {
    letter = host::CurrentDrive();
  }
  bool rooted = !rest.empty() && IsSeparator(rest[0]);
  // A host path from the host's root stays one unless the current drive is rooted there.
  if (letter != 0 && path.size() == rest.size() && !rest.empty() && rest[0] == '/' &&
      host::DriveRootPath(letter) != "/")
    letter = 0;
  if (letter == 0) {
    // No drive's root holds the working directory: relative names give host paths.
    sep = '/';
    if (!rooted) out = host::WorkingDirectory() + "/";
  } else {
    out = {letter, ':'};
    floor = 2;
    if (!rooted) {
      std::string dir;
      host::DriveDirectory(letter, &dir);
      out += '\\';
      out += dir;
      if (!dir.empty()) out += '\\';
    }
  }
  out += rest;

  // Rewrite in place: upper case, "." and ".." components removed at each component's end.
  std::string r = out.substr(0, floor);
  auto endComponent = [&]() {
    std::size_t p = r.find_last_of("\\/");
    if (p == std::string::npos || p < floor) return;
    std::string_view comp = std::string_view(r).substr(p + 1);
    if (comp == ".") {
      r.resize(p);
    } else if (comp == "..") {
      r.resize(p);
      std::size_t q = r.find_last_of("\\/");
      if (q != std::string::npos && q >= floor) r.resize(q);
    }
  };
  for (std::size_t i = floor; i < out.size(); ++i) {
    char c = out[i];
    if (IsSeparator(c)) {
      endComponent();
      r += sep;
    } else {
      r += UpCase(c);
    }
  }
  endComponent();
  if (!r.empty() && r.back() == ':') r += '\\';
  if (r.empty()) r.assign(1, '/');
  return r;
}

std::string CurrentDirectory(int drive) {
  char letter = 0;
  if (drive == 0) {
    letter = host::CurrentDrive();
    if (letter == 0) {
      g_lastFindError = 0;
      return host::WorkingDirectory();
    }
  } else if (drive >= 1 && drive <= 26) {
    letter = static_cast<char>('A' + drive - 1);
  } else {
    g_lastFindError = host::kInvalidDrive;
    return "";
  }
  std::string dir;
  std::string r = {letter, ':', '\\'};
  if (!host::DriveDirectory(letter, &dir)) {
    g_lastFindError = host::kInvalidDrive;
    return r;
  }
  g_lastFindError = 0;
  return r + dir;
}

const char* EnvironmentValue(const char* name) { return name ? host::EnvironmentVariable(name) : nullptr; }

std::string SearchFileOnPath(std::string_view name, std::string_view list) {
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return "";
  std::size_t i = 0;
  while (i <= list.size()) {
    std::size_t j = list.find(';', i);
    if (j == std::string_view::npos) j = list.size();
    std::string dir(list.substr(i, j - i));
    i = j + 1;
    if (dir.empty()) continue;
    std::string candidate = WithSeparator(dir) + std::string(name);
    if (FileExists(candidate)) return candidate;
  }
  return "";
}

void SetCommandLine(int argc, char** argv) {
  static CommandLine line;
  line = CommandLine{};
  if (argc >= 1 && argv && argv[0]) line.programName = argv[0];
  for (int i = 1; i < argc && argv && argv[i]; ++i) line.args.emplace_back(argv[i]);
  g_commandLine = &line;
  line.argumentText = WholeArgumentText(1);
}

std::string WholeArgumentText(int first) {
  std::string text;
  for (int i = std::max(first, 1); i <= ArgumentCount(); ++i) {
    const std::string& a = g_commandLine->args[static_cast<std::size_t>(i - 1)];
    if (i > std::max(first, 1)) text += ' ';
    // The shell has removed the quotes that made a line format one argument; from the
    // third argument on, one that is no switch and holds no quote gets them back.
    if (i >= 3 && (a.empty() || a[0] != '/') && a.find('"') == std::string::npos) {
      text += '"' + a + '"';
    } else {
      text += a;
    }
  }
  return text;
}

std::string ArgumentWord(int n, std::size_t maxLen) {
  if (!g_commandLine) return "";
  if (n <= 0) return g_commandLine->programName.substr(0, maxLen);
  std::string_view t = g_commandLine->argumentText;
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  for (int w = 1; w < n; ++w) {
    while (i < t.size() && t[i] != ' ') ++i;
    while (i < t.size() && t[i] == ' ') ++i;
  }
  std::size_t j = i;
  while (j < t.size() && t[j] != ' ') ++j;
  return std::string(t.substr(i, std::min(j - i, maxLen)));
}

ShortString ArgumentText() { return g_commandLine ? ShortString(g_commandLine->argumentText) : ShortString(); }

int ArgumentWordCount() {
  if (!g_commandLine) return 0;
  int count = 0;
  bool inWord = false;
  for (char c : g_commandLine->argumentText) {
    if (c == ' ') inWord = false;
    else if (!inWord) { inWord = true; ++count; }
  }
  return count;
}

int ArgumentCount() { return g_commandLine ? static_cast<int>(g_commandLine->args.size()) : 0; }

std::string PositionalArgument(int i) {
  if (!g_commandLine || i < 1 || i > ArgumentCount()) return "";
  return g_commandLine->args[static_cast<std::size_t>(i - 1)];
}

std::string FindProgramFile(std::string_view name) {
  std::string list = CurrentDirectory(0) + ";" + PathListOf(EnvironmentValue("PATH"));
  return FindProgramOn(name, list);
}

ShortString ProgramDirectory() {
  std::string started = ArgumentWord(0, 261);
  std::string dir = DirectoryPart(started);
  if (dir.empty() && !started.empty()) {
    // Started by a bare name: on Linux the shell found it on PATH (never in the current
    // directory unless PATH says so), so only PATH is searched.
    std::string found = FindProgramOn(started, PathListOf(EnvironmentValue("PATH")));
    dir = DirectoryPart(found);
  }
  if (dir.empty()) dir = DirectoryPart(host::ExecutablePath());
  if (dir.empty()) dir = "./";
  return ShortString(WithSeparator(dir));
}

const std::string& TempDirSetting() {
  static const std::string empty;
  return empty;
}

std::string TempDirectory() {
  std::string dir = TempDirSetting();
  if (dir.empty()) {
    const char* temp = EnvironmentValue("TEMP");
    dir = temp ? temp : "";
  }
  return WithSeparator(dir);
}

std::string ScratchName(std::string_view directory, std::int32_t step) {
  return std::string(directory) + LetterCode(TodayDayNumber(), 0).str() + LetterCode(NowMinutes() + step, 3).str();
}

std::string UniqueScratchName(std::string_view directory) {
  // The clock's name is taken: DOS waited for the minute to change, which takes up to a
  // minute and never ends under a fixed clock. The names of the following minutes are
  // what that wait would have given, so they are tried at once.
  std::string name = ScratchName(directory, 0);
  for (std::int32_t step = 1; NameExists(name) && step < 26 * 26 * 26; ++step) name = ScratchName(directory, step);
  return name;
}

ShortString LetterCode(std::int32_t n, int minLetters) {
  std::string text;
  while (n > 0 || minLetters > 0) {
    // Pascal's mod and div truncate toward zero, as C++'s do: a negative N gives
    // characters below 'A', as the original did.
    text.insert(text.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
    --minLetters;
  }
  // The result is a string[10]: each letter put in front cut the text's tail.
  if (text.size() > 10) text.resize(10);
  return ShortString(text);
}

void SetFileHandleLimit(std::uint16_t n) { host::RaiseHandleLimit(n); }

}  // namespace cw
