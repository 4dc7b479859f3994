#include "generator/descriptions.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/host.h"
#include "support/short_string.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

bool g_descriptionsOn = false;

using Clock = std::chrono::steady_clock;

// The time the whole run may spend in archives. Each archive has its own bound too; this
// one keeps a CD of many slow archives (a thousand small bombs) from taking an hour.
struct ReadingBudget {
  Clock::duration limit = kReadingBudget;
  Clock::duration spent{};
  bool told = false;
};

ReadingBudget& Budget() {
  static ReadingBudget budget;
  return budget;
}

// Said once, below the progress line, when the budget runs out.
void SayBudgetSpent(ReadingBudget& budget) {
  if (budget.told) return;
  budget.told = true;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(budget.limit).count());
  TextFile& console = ConsoleOut();
  if (!console.AtLineStart()) console.Write("\r\n", Io::kUnchecked);
  console.WriteLine(std::string("--diz: the ") + seconds +
                        " seconds of archive reading are spent; the lists built from here on have no descriptions.",
                    Io::kUnchecked);
}

// The budget from the environment (CORDWAIN_DIZ_SECONDS, seconds with a fraction), else
// the default; a value that is no number of seconds leaves the default.
Clock::duration BudgetFromEnvironment() {
  const char* text = host::EnvironmentVariable(kReadingBudgetVariable);
  if (text == nullptr || *text == '\0') return kReadingBudget;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  if (*end != '\0' || !(seconds >= 0) || seconds > 86400) return kReadingBudget;
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  return text.size() > end.size() && EqualsIgnoringCase(text.substr(text.size() - end.size()), end);
}

void TrimTrailingSpaces(std::string& line) {
  std::size_t keep = line.find_last_not_of(' ');
  line.erase(keep == std::string::npos ? 0 : keep + 1);
}

// Bounds on one archive, so that a hostile one (a bomb, millions of entries, a header
// that sends the reader to and fro) costs a known amount and no more. Shareware archives
// of a CD are far inside them; one beyond them simply gives no description (or the
// DESC.SDI found before the bound was met). A description is a small entry near the
// top of an archive: 8 MB unpacked without meeting it is more than any real one needs.
constexpr std::size_t kArchiveBytesMax = 32u << 20;       // bytes of the file read
constexpr std::int64_t kUnpackedBytesMax = 8ll << 20;     // unpacked before the description
constexpr int kEntriesMax = 2048;                         // headers looked at
constexpr auto kReadingTimeMax = std::chrono::seconds(2);  // formats that unpack to skip
// libarchive gets the file in small slices: each slice is a point where the bounds are
// checked, so even a format that unpacks a solid block to skip it is stopped soon.
constexpr std::size_t kSliceBytes = 4096;
// The file is read this much at a time: the headers libarchive looks at are small, and
// a long skip over an entry's data is a seek, with nothing read in between.
constexpr std::size_t kHostReadBytes = 16 * 1024;

// The archive is given to libarchive one slice at a time out of the last chunk read from
// the file. A slice only has to stay valid until the next one is asked for, so one chunk
// is all that is held; a seek (a skip over an entry's data, 7-Zip's look at its directory
// at the end) moves the file's reading position and nothing is read on the way. A seek
// past the end is held at the end, where reads give nothing.
struct Source {
  archive* reader = nullptr;
  int fd = -1;
  std::uint64_t size = 0;      // the file's size, as opened
  std::vector<unsigned char> chunk = std::vector<unsigned char>(kHostReadBytes);
  std::size_t chunkBytes = 0;    // read into `chunk`
  std::uint64_t chunkStart = 0;  // the file offset of chunk[0]
  std::uint64_t position = 0;    // the file offset of the next slice
  std::uint64_t filePosition = 0;  // where the file's next read starts
  std::uint64_t bytesRead = 0;   // from the file, in all
  std::int64_t entryBytes = 0;   // of entries unpacked to be passed over
  bool compressed = false;       // a tar under a decompressor
  bool bounded = false;          // a bound stopped the reading
  std::chrono::steady_clock::time_point deadline;
};

// What has been unpacked so far: the stream out of the decompressor for a compressed
// tar (headers and skipped data alike), else the entries read through to pass them.
std::int64_t Unpacked(const Source& s) {
  return s.compressed ? archive_filter_bytes(s.reader, 0) : s.entryBytes;
}

bool WithinBounds(Source& s) {
  if (s.bytesRead <= kArchiveBytesMax && Unpacked(s) <= kUnpackedBytesMax &&
      std::chrono::steady_clock::now() <= s.deadline)
    return true;
  s.bounded = true;
  return false;
}

// Reads the chunk that starts at `position`; false on a read error.
bool ReadChunkAt(Source& s) {
  if (s.filePosition != s.position && host::SeekRead(s.fd, s.position) != 0) return false;
  long got = host::ReadBytes(s.fd, s.chunk.data(), s.chunk.size());
  if (got < 0) return false;
  s.chunkBytes = static_cast<std::size_t>(got);
  s.chunkStart = s.position;
  s.filePosition = s.position + static_cast<std::uint64_t>(got);
  s.bytesRead += static_cast<std::uint64_t>(got);
  return true;
}

la_ssize_t ReadSlice(archive*, void* data, const void** buffer) {
  Source& s = *static_cast<Source*>(data);
  if (!WithinBounds(s)) return ARCHIVE_FATAL;
  bool inChunk = s.position >= s.chunkStart && s.position < s.chunkStart + s.chunkBytes;
  if (!inChunk && s.position < s.size) {
    if (!ReadChunkAt(s)) return ARCHIVE_FATAL;
    inChunk = s.chunkBytes > 0;  // none where the file ended early
  }
  std::size_t offset = inChunk ? static_cast<std::size_t>(s.position - s.chunkStart) : 0;
  std::size_t n = inChunk ? std::min(kSliceBytes, s.chunkBytes - offset) : 0;  // none at the end
  *buffer = s.chunk.data() + offset;
  s.position += n;
  return static_cast<la_ssize_t>(n);
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
  Source& s = *static_cast<Source*>(data);
  if (!WithinBounds(s)) return ARCHIVE_FATAL;
  auto size = static_cast<std::int64_t>(s.size);
  std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(s.position) : size;
  s.position = static_cast<std::uint64_t>(std::clamp<std::int64_t>(base + offset, 0, size));
  return static_cast<la_int64_t>(s.position);
}

// The decompressors libarchive has built in. One it lacks would be run as an outside
// program on the CD's bytes (it registers that with a warning): such a one is left out.
using Registration = int (*)(archive*);
constexpr std::array<Registration, 8> kFilters = {
    archive_read_support_filter_gzip, archive_read_support_filter_bzip2, archive_read_support_filter_xz,
    archive_read_support_filter_lzma, archive_read_support_filter_compress, archive_read_support_filter_zstd,
    archive_read_support_filter_lzip, archive_read_support_filter_lz4};

const std::vector<Registration>& BuiltInFilters() {
  static const std::vector<Registration> filters = [] {
    std::vector<Registration> found;
    for (Registration filter : kFilters) {
      archive* probe = archive_read_new();
      if (filter(probe) == ARCHIVE_OK) found.push_back(filter);
      archive_read_free(probe);
    }
    return found;
  }();
  return filters;
}

// Only archive formats: neither mtree (whose text names files on the host's own disk to
// be read) nor raw. Zip is read as a stream, from its local headers: its directory at the
// end would make every archive be read to its last byte. Only the format the name says
// is set up: readying every format costs more per archive than reading a description,
// and a built list has an archive on most of its lines.
void SupportFormats(archive* reader, std::string_view name) {
  if (EndsWithIgnoringCase(name, ".ZIP")) {
    archive_read_support_format_zip_streamable(reader);
  } else if (EndsWithIgnoringCase(name, ".7Z")) {
    archive_read_support_format_7zip(reader);
  } else if (EndsWithIgnoringCase(name, ".RAR")) {
    archive_read_support_format_rar(reader);
    archive_read_support_format_rar5(reader);
  } else if (EndsWithIgnoringCase(name, ".LZH") || EndsWithIgnoringCase(name, ".LHA")) {
    archive_read_support_format_lha(reader);
  } else if (EndsWithIgnoringCase(name, ".CAB")) {
    archive_read_support_format_cab(reader);
  } else {
    archive_read_support_format_tar(reader);
    for (Registration filter : BuiltInFilters()) filter(reader);
  }
}

// 0 for FILE_ID.DIZ, 1 for DESC.SDI, -1 for any other entry; only at the top level.
int DescriptionRank(const char* pathname) {
  if (pathname == nullptr) return -1;
  std::string_view name(pathname);
  while (name.starts_with("./")) name.remove_prefix(2);
  if (EqualsIgnoringCase(name, "FILE_ID.DIZ")) return 0;
  if (EqualsIgnoringCase(name, "DESC.SDI")) return 1;
  return -1;
}

// The entry's data, at most kDescriptionBytesMax bytes; false when it cannot be read.
bool ReadEntry(archive* reader, std::string& text) {
  text.clear();
  std::array<char, 8192> chunk;
  while (text.size() < kDescriptionBytesMax) {
    la_ssize_t got = archive_read_data(reader, chunk.data(), std::min(chunk.size(), kDescriptionBytesMax - text.size()));
    if (got < 0) return false;
    if (got == 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  return true;
}

// Whether libarchive would unpack this entry's data to skip it: on a compressed tar
// every byte passed over is unpacked, and a streamed zip entry that keeps its size in
// a trailing descriptor is unpacked to find its end. Skipping happens inside one call,
// out of reach of the bounds (a few KB of bzip2 unpack to a gigabyte between two
// reads of the file), so such an entry is read through here instead, a block at a time.
bool SkipWouldUnpack(const Source& s, archive_entry* entry) {
  bool zip = (archive_format(s.reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
  return s.compressed || (zip && !archive_entry_size_is_set(entry));
}

// Reads an entry's data through and drops it, within the bounds; false when a bound
// stops it or the data cannot be read.
bool PassOver(Source& s) {
  const void* block = nullptr;
  std::size_t size = 0;
  la_int64_t offset = 0;
  for (;;) {
    int status = archive_read_data_block(s.reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return false;
    s.entryBytes += static_cast<std::int64_t>(size);
    if (!WithinBounds(s)) return false;
  }
}

std::string FindDescription(Source& s) {
  std::string second;  // a DESC.SDI, used when the archive holds no FILE_ID.DIZ
  bool haveSecond = false;
  archive_entry* entry = nullptr;
  // A bound met after a DESC.SDI was read still leaves it: the reading stopped, the
  // archive was not found faulty.
  auto stopped = [&] { return s.bounded && haveSecond ? second : std::string(); };
  for (int looked = 0; looked < kEntriesMax; ++looked) {
    int status = archive_read_next_header(s.reader, &entry);
    if (status == ARCHIVE_EOF) return haveSecond ? second : std::string();
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return stopped();
    int rank = DescriptionRank(archive_entry_pathname(entry));
    bool wanted = rank >= 0 && archive_entry_filetype(entry) == AE_IFREG && !archive_entry_is_encrypted(entry) &&
                  !(rank == 1 && haveSecond);
    if (!wanted) {
      if (SkipWouldUnpack(s, entry) && !PassOver(s)) return stopped();
      if (!WithinBounds(s)) return stopped();
      continue;
    }
    std::string text;
    if (!ReadEntry(s.reader, text)) return stopped();
    if (rank == 0) return text;
    second = std::move(text);
    haveSecond = true;
  }
  s.bounded = true;
  return stopped();
}

}  // namespace

void SetDescriptionsFromArchives(bool on) {
  g_descriptionsOn = on;
  SetReadingBudget(BudgetFromEnvironment());
}

void SetReadingBudget(std::chrono::steady_clock::duration limit) {
  Budget() = ReadingBudget{limit, {}, false};
}
bool DescriptionsFromArchives() { return g_descriptionsOn; }

std::vector<std::string> CleanDescription(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size() && lines.size() <= kDescriptionLinesMax; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1A) break;  // DOS's end of text; a SAUCE record or junk may follow
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // Empty lines before the first text are dropped, so the first line is never empty.
      if (lines.size() > 1 || lines.back().find_first_not_of(' ') != std::string::npos) {
        lines.emplace_back();
      } else {
        lines.back().clear();
      }
      continue;
    }
    if (c == 0x1B) {
      // An ANSI sequence (colours of an "ANSI'd" DIZ) goes whole: ESC [ parameters final.
      if (i + 1 < text.size() && text[i + 1] == '[') {
        i += 2;
        while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7E)) ++i;
      }
      continue;
    }
    if (c == '\t') c = ' ';  // words a tab kept apart stay apart
    if (c < 0x20 || c == 0x7F) continue;
    if (lines.back().size() < kDescriptionWidthMax) lines.back().push_back(static_cast<char>(c));
  }
  if (lines.size() > kDescriptionLinesMax) lines.resize(kDescriptionLinesMax);
  for (std::string& line : lines) TrimTrailingSpaces(line);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

bool MayHoldDescription(std::string_view name) {
  static constexpr std::string_view kExtensions[] = {
      ".ZIP", ".LZH", ".LHA", ".RAR", ".7Z",  ".CAB",  ".TAR", ".TGZ", ".TAZ", ".TBZ", ".TBZ2", ".TB2",
      ".TXZ", ".TLZ", ".TZ",  ".TZST", ".GZ", ".BZ2", ".XZ",  ".Z",   ".ZST", ".LZ",  ".LZMA"};
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](std::string_view ext) { return EndsWithIgnoringCase(name, ext); });
}

std::string ArchiveDescription(std::string_view path) {
  ReadingBudget& budget = Budget();
  if (budget.spent >= budget.limit) {
    SayBudgetSpent(budget);
    return {};
  }
  Source s;
  if (host::OpenRead(path, &s.fd) != 0) return {};
  if (host::OpenFileSize(s.fd, &s.size) != 0) {
    host::CloseFile(s.fd);
    return {};
  }
  auto start = std::chrono::steady_clock::now();
  s.deadline = start + std::min<Clock::duration>(kReadingTimeMax, budget.limit - budget.spent);
  s.reader = archive_read_new();
  std::string text;
  if (s.reader != nullptr) {
    SupportFormats(s.reader, path);
    archive_read_set_callback_data(s.reader, &s);
    archive_read_set_read_callback(s.reader, ReadSlice);
    archive_read_set_seek_callback(s.reader, SeekTo);
    if (archive_read_open1(s.reader) == ARCHIVE_OK) {
      s.compressed = archive_filter_count(s.reader) > 1;
      text = FindDescription(s);
    }
    archive_read_free(s.reader);
  }
  host::CloseFile(s.fd);
  budget.spent += std::chrono::steady_clock::now() - start;
  if (budget.spent >= budget.limit) SayBudgetSpent(budget);
  return text;
}

std::vector<std::string> BuiltListEntry(std::string_view name, const std::vector<std::string>& description,
                                        std::size_t indent) {
  std::vector<std::string> lines{std::string(name) + " "};
  if (description.empty()) return lines;
  lines[0] += description[0];
  for (std::size_t i = 1; i < description.size(); ++i)
    lines.push_back(description[i].empty() ? std::string(" ") : std::string(indent, ' ') + description[i]);
  return lines;
}

}  // namespace cw::cordwain
