// A CD image: libiso9660 (libcdio) opens it and reads its sectors and dates; the
// directory records, Joliet names and Rock Ridge entries are decoded here from each
// directory's extent, a bounded chunk of sectors at a time. The library reads a
// directory only by its path, which makes a wide tree cost the square of its width, and
// it cuts long Rock Ridge and Joliet names; its path reads stay the oracle of the tests.
#include "support/iso_image.h"

#include <cdio/iso9660.h>
#include <cdio/logging.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "support/fat_terms.h"
#include "support/name_index.h"
#include "support/runtime.h"

namespace cw::iso {
namespace {

constexpr std::uint32_t kSector = ISO_BLOCKSIZE;
// Links followed on one lookup before the name counts as a loop (Linux allows 40).
constexpr int kMaxLinkHops = 40;
// A directory larger than this is no directory a mastering tool wrote.
constexpr std::uint32_t kMaxDirectoryBytes = 64u << 20;
// Directories are read this many sectors at a time, file contents this many.
constexpr std::uint32_t kDirectoryChunk = 16;
constexpr std::uint32_t kFileChunk = 32;
// Continuation areas one record may chain (the Linux reader stops at 32 as well).
constexpr int kMaxContinuations = 32;
// Directories nested deeper than this are no tree a mastering tool wrote.
constexpr std::size_t kMaxDepth = 256;
// A Rock Ridge name is at most 255 bytes; a link's target is kept to a path's length.
constexpr std::size_t kMaxName = 255;
constexpr std::size_t kMaxTarget = 4096;

// Directory record fields (ECMA-119 9.1).
constexpr std::size_t kRecordHeader = 33;
constexpr unsigned char kFlagHidden = 0x01;
constexpr unsigned char kFlagDirectory = 0x02;
constexpr unsigned char kFlagAssociated = 0x04;
constexpr unsigned char kFlagMultiExtent = 0x80;
// The file type bits of a Rock Ridge PX mode, POSIX's numbers whatever the host's.
constexpr std::uint32_t kModeType = 0170000;
constexpr std::uint32_t kModeLink = 0120000;

// The library reports what it dislikes on stderr; the image's one failure line is ours.
void QuietLog(cdio_log_level_t, const char*) {}

iso9660_t* Iso(void* p) { return static_cast<iso9660_t*>(p); }

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint32_t Be32(const unsigned char* p) {
  return p[3] | (std::uint32_t{p[2]} << 8) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[0]} << 24);
}

/// A field recorded in both byte orders (little-endian first); false when they differ.
bool Both32(const unsigned char* p, std::uint32_t* v) {
  *v = Le32(p);
  return *v == Be32(p + 4);
}
bool Both16(const unsigned char* p) { return p[0] == p[3] && p[1] == p[2]; }

/// The components of a path below the image's root; "." dropped, ".." taking back the
/// one before it and never climbing above the root.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = i;
    while (j < path.size() && path[j] != '\\' && path[j] != '/') ++j;
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.emplace_back(part);
    }
    i = j + 1;
  }
  return out;
}

/// A primary (or Joliet) name as DOS shows it: 'README.TXT;1' => 'README.TXT',
/// 'NOEXT.;1' => 'NOEXT'.
std::string WithoutVersion(std::string name) {
  std::size_t semi = name.rfind(';');
  if (semi != std::string::npos && semi + 1 < name.size() &&
      std::all_of(name.begin() + static_cast<long>(semi) + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
    name.erase(semi);
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

/// A Joliet name (UCS-2, or UTF-16 with surrogate pairs, big-endian) in UTF-8; false for
/// an odd length, a NUL or an unpaired surrogate.
bool JolietName(const unsigned char* p, std::size_t n, std::string* out) {
  out->clear();
  if (n % 2) return false;
  for (std::size_t i = 0; i < n; i += 2) {
    std::uint32_t c = (std::uint32_t{p[i]} << 8) | p[i + 1];
    if (c == 0 || (c >= 0xDC00 && c <= 0xDFFF)) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= n) return false;
      std::uint32_t low = (std::uint32_t{p[i + 2]} << 8) | p[i + 3];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (c >> 6)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (c >> 12)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (c >> 18)));
      out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return true;
}

/// The recorded time of a directory record (seven bytes), made local by the library
/// with the image's UTC offset, packed as on FAT; a time no calendar holds gives the
/// FAT epoch.
std::uint32_t PackedTime(const unsigned char* recorded) {
  iso9660_dtime_t d;
  static_assert(sizeof d == 7);
  std::memcpy(&d, recorded, sizeof d);
  struct tm t {};
  bool read = iso9660_get_dtime(&d, true, &t);
  bool sane = read && t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour >= 0 &&
              t.tm_hour <= 23 && t.tm_min >= 0 && t.tm_min <= 59 && t.tm_sec >= 0 && t.tm_sec <= 60;
  if (!sane) return PackFileTime({1980, 1, 1, 0, 0, 0});
  long long year = std::clamp(static_cast<long long>(t.tm_year) + 1900, 0LL, 9999LL);
  return PackFileTime({static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(t.tm_mon + 1),
                       static_cast<std::uint16_t>(t.tm_mday), static_cast<std::uint16_t>(t.tm_hour),
                       static_cast<std::uint16_t>(t.tm_min), static_cast<std::uint16_t>(std::min(t.tm_sec, 59))});
}

std::string Join(const std::vector<std::string>& comps) {
  std::string r;
  for (const auto& c : comps) r += "/" + c;
  return r.empty() ? "/" : r;
}

std::string Below(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace

struct Image::Record {
  std::string name;
  std::string target;        // a Rock Ridge link's target
  bool isDirectory = false;
  bool isLink = false;
  bool hidden = false;
  bool zisofs = false;       // contents compressed (Rock Ridge ZF)
  bool interleaved = false;  // contents in interleaved units
  std::uint32_t lsn = 0;     // a directory's extent, a file's first sector of data
  std::uint32_t size = 0;    // a file's total size, held at 4 GiB less one
  std::uint32_t firstPart = 0;  // a file of several extents: its parts in `parts`
  std::uint32_t partCount = 0;
  std::uint32_t packedTime = 0;
};

struct Image::Directory {
  std::uint32_t lsn = 0;
  std::vector<Record> records;  // byte order of names, no duplicates
  std::vector<Extent> parts;    // the extents of files of several
  NameIndex index;              // the same names, for lookups in any letter case
  std::size_t bytes = 0;        // estimated memory
};

struct Image::Found {
  int code = 0;
  std::vector<std::string> canonical;  // names as recorded, links resolved
  Record rec;                          // what the path names (the root: a directory)
  DirectoryPtr holder;                 // the directory that holds `rec` (null for the root)
  std::vector<std::uint32_t> chain;    // the extents of the directories from the root down
};

/// What the Rock Ridge entries of one record say.
struct Image::SystemUse {
  bool haveName = false;
  std::string name;
  bool nameGoesOn = false;   // the last NM piece said the name continues
  bool haveMode = false;
  std::uint32_t mode = 0;
  bool haveTarget = false;
  std::string target;
  bool componentGoesOn = false;  // the last SL component continues in the next
  bool slash = false;            // a separator is due before the next component
  bool relocatedHere = false;    // CL: the directory lives at `childLsn`
  std::uint32_t childLsn = 0;
  bool relocated = false;        // RE: this record is a relocated directory's real place
  bool zisofs = false;
  bool sp = false;               // SP seen (the root's "." only)
  std::uint32_t spSkip = 0;
};

std::unique_ptr<Image> Image::Open(const std::string& hostPath, char drive, std::string* failure) {
  cdio_log_set_handler(QuietLog);
  std::unique_ptr<Image> img(new Image());
  img->drive_ = drive;
  auto fail = [&](const std::string& why) {
    *failure = std::string(1, drive) + ": is not a readable CD image: " + why;
    return nullptr;
  };
  std::error_code ec;
  std::uintmax_t bytes = std::filesystem::file_size(hostPath, ec);
  if (ec) return fail(ec.message());
  if (bytes < 17ull * kSector) return fail("too short for an ISO 9660 volume");
  // A plain image first; a raw-sector image (BIN of a MODE1/2352 track, NRG) is found by
  // its volume descriptor's signature within the first sectors.
  iso9660_t* p = iso9660_open_ext(hostPath.c_str(), ISO_EXTENSION_NONE);
  if (!p) {
    p = iso9660_open_fuzzy_ext(hostPath.c_str(), ISO_EXTENSION_NONE, 64);
    img->rawFrames_ = true;
  }
  if (!p) return fail("no ISO 9660 volume descriptor");
  img->iso_ = p;

  iso9660_pvd_t pvd;
  if (!iso9660_ifs_read_pvd(p, &pvd)) return fail("the primary volume descriptor cannot be read");
  int space = iso9660_get_pvd_space_size(&pvd);
  if (space <= 0) return fail("the volume size is not recorded");
  std::uintmax_t frame = img->rawFrames_ ? CDIO_CD_FRAMESIZE_RAW : kSector;
  img->sectors_ = static_cast<std::uint32_t>(std::min<std::uintmax_t>(static_cast<std::uint32_t>(space), bytes / frame));

  // The volume descriptors from sector 16 to the terminator: the primary's root, and a
  // Joliet descriptor's (a supplementary one with a UCS-2 escape sequence).
  std::vector<unsigned char> vd(kSector);
  std::uint32_t primaryRoot = 0, primarySize = 0, jolietRoot = 0, jolietSize = 0;
  for (std::uint32_t s = 16; s < 16 + 64 && s < img->sectors_; ++s) {
    if (img->ReadSectors(s, 1, vd.data()) < 0) return fail("the volume descriptors cannot be read");
    if (std::memcmp(&vd[1], "CD001", 5) != 0) {
      // The set ends without its terminator: what came before it stands.
      if (primaryRoot != 0) break;
      return fail("the volume descriptors cannot be read");
    }
    unsigned char type = vd[0];
    if (type == 255) break;
    if (type != 1 && type != 2) continue;
    const unsigned char* root = &vd[156];
    std::uint32_t lsn = 0, size = 0;
    if (root[0] < 34 || !Both32(root + 2, &lsn) || !Both32(root + 10, &size)) {
      if (type == 1) return fail("the root's record in the primary volume descriptor cannot be decoded");
      continue;
    }
    if (type == 1 && primaryRoot == 0) {
      primaryRoot = lsn + root[1];
      primarySize = size;
    } else if (type == 2 && jolietRoot == 0 && vd[88] == '%' && vd[89] == '/' &&
               (vd[90] == '@' || vd[90] == 'C' || vd[90] == 'E')) {
      jolietRoot = lsn + root[1];
      jolietSize = size;
    }
  }
  if (primaryRoot == 0 || primarySize == 0) return fail("the primary volume descriptor has no root directory");

  // Rock Ridge lives in the primary tree and says so by an SP entry in the root's own
  // record; Joliet has a tree of its own.
  std::vector<unsigned char> first(kSector);
  if (primaryRoot >= img->sectors_ || img->ReadSectors(primaryRoot, 1, first.data()) < 0)
    return fail("the record of / points past the end of the image");
  std::size_t len = first[0];
  std::size_t nameLen = first[32];
  if (len < kRecordHeader + 1 || nameLen != 1 || first[33] != 0 || kRecordHeader + nameLen > len)
    return fail("directory / has no record of itself");
  std::size_t suStart = kRecordHeader + nameLen + (nameLen % 2 == 0 ? 1 : 0);
  if (len >= suStart + 7 && first[suStart] == 'S' && first[suStart + 1] == 'P' && first[suStart + 2] >= 7 &&
      first[suStart + 4] == 0xBE && first[suStart + 5] == 0xEF) {
    img->nameKind_ = 2;
    img->suSkip_ = first[suStart + 6];
  }
  std::uint32_t rootLsn = primaryRoot;
  if (img->nameKind_ != 2 && jolietRoot != 0 && jolietSize != 0) {
    img->nameKind_ = 1;
    rootLsn = jolietRoot;
    if (rootLsn >= img->sectors_ || img->ReadSectors(rootLsn, 1, first.data()) < 0)
      return fail("the record of / points past the end of the image");
    if (first[0] < kRecordHeader + 1 || first[32] != 1 || first[33] != 0)
      return fail("directory / has no record of itself");
  }
  img->rootLsn_ = rootLsn;
  img->rootTime_ = PackedTime(&first[18]);
  return img;
}

Image::~Image() {
  if (iso_) iso9660_close(Iso(iso_));
}

const char* Image::NameKind() const {
  static const char* const kinds[] = {"ISO 9660", "Joliet", "Rock Ridge"};
  return kinds[nameKind_];
}

int Image::Fail(const std::string& why) {
  if (failure_.empty()) failure_ = std::string(1, drive_) + ": is not a readable CD image: " + why;
  return kDiskReadError;
}

long Image::ReadSectors(std::uint32_t lsn, std::uint32_t count, unsigned char* into) {
  if (static_cast<std::uint64_t>(lsn) + count > sectors_) return -Fail("a record points past the end of the image");
  // The library takes a run of sectors from a plain image in one read, but from a
  // raw-sector image it would take the frames' headers with them: one sector a call there.
  std::uint32_t step = rawFrames_ ? 1 : count;
  for (std::uint32_t done = 0; done < count; done += step) {
    long got = iso9660_iso_seek_read(Iso(iso_), into + static_cast<std::size_t>(done) * kSector,
                                     static_cast<lsn_t>(lsn + done), static_cast<long>(step));
    if (got != static_cast<long>(step) * static_cast<long>(kSector)) return -Fail("sectors cannot be read");
  }
  return static_cast<long>(count) * static_cast<long>(kSector);
}

/// Decodes the system-use area of one record (and the continuation areas it leads to)
/// into `su`; gives 0 or kDiskReadError.
int Image::ReadSystemUse(const unsigned char* area, std::size_t size, const std::string& where, SystemUse* su) {
  std::vector<unsigned char> held;  // the continuation area being read
  for (int hops = 0;; ++hops) {
    bool more = false;
    std::uint32_t ceLsn = 0, ceOffset = 0, ceSize = 0;
    std::size_t at = 0;
    while (at + 4 <= size) {
      const unsigned char* e = area + at;
      std::size_t len = e[2];
      if (e[0] == 0 && e[1] == 0 && len == 0) break;  // padding to the record's end
      if (len < 4 || at + len > size) return Fail("a Rock Ridge entry in directory " + where + " is cut");
      auto need = [&](std::size_t min) { return len >= min; };
      auto sig = [&](const char* s) { return e[0] == s[0] && e[1] == s[1]; };
      if (sig("ST")) break;
      if (sig("CE")) {
        if (!need(28) || !Both32(e + 4, &ceLsn) || !Both32(e + 12, &ceOffset) || !Both32(e + 20, &ceSize))
          return Fail("a continuation area of directory " + where + " cannot be decoded");
        more = true;
      } else if (sig("NM")) {
        if (!need(5)) return Fail("a Rock Ridge entry in directory " + where + " is cut");
        unsigned char flags = e[4];
        if ((flags & 0x06) == 0) {  // the flags for "." and ".." name no entry: ignored
          if (su->haveName && !su->nameGoesOn) su->name.clear();
          su->name.append(reinterpret_cast<const char*>(e + 5), len - 5);
          su->haveName = true;
          su->nameGoesOn = (flags & 0x01) != 0;
          if (su->name.size() > kMaxName)
            return Fail("a Rock Ridge name in directory " + where + " is longer than 255 bytes");
        }
      } else if (sig("SL")) {
        if (!need(5)) return Fail("a Rock Ridge entry in directory " + where + " is cut");
        su->haveTarget = true;
        for (std::size_t c = 5; c < len;) {
          if (c + 2 > len || c + 2 + e[c + 1] > len) return Fail("a link in directory " + where + " is cut");
          unsigned char cflags = e[c];
          std::string_view text(reinterpret_cast<const char*>(e + c + 2), e[c + 1]);
          if (cflags & 0x08) {
            su->target += '/';
            su->slash = false;
          } else {
            if (su->slash) su->target += '/';
            if (cflags & 0x04) su->target += "..";
            else if (cflags & 0x02) su->target += ".";
            else su->target += text;
            su->slash = (cflags & 0x01) == 0;
          }
          if (su->target.size() > kMaxTarget) return Fail("a link in directory " + where + " is too long");
          c += 2 + e[c + 1];
        }
      } else if (sig("PX")) {
        if (!need(36)) return Fail("a Rock Ridge entry in directory " + where + " is cut");
        su->haveMode = true;
        su->mode = Le32(e + 4);
      } else if (sig("CL")) {
        if (!need(12) || !Both32(e + 4, &su->childLsn))
          return Fail("a Rock Ridge entry in directory " + where + " is cut");
        su->relocatedHere = true;
      } else if (sig("PL")) {
        if (!need(12)) return Fail("a Rock Ridge entry in directory " + where + " is cut");
      } else if (sig("RE")) {
        su->relocated = true;
      } else if (sig("ZF")) {
        if (!need(16)) return Fail("a Rock Ridge entry in directory " + where + " is cut");
        su->zisofs = true;
      } else if (sig("TF") || sig("PN") || sig("ER")) {  // times, device numbers, the extension's name: unused
        if (!need(sig("TF") ? 5 : sig("PN") ? 20 : 8)) return Fail("a Rock Ridge entry in directory " + where + " is cut");
      } else if (sig("SP")) {
        if (!need(7) || e[4] != 0xBE || e[5] != 0xEF)
          return Fail("a Rock Ridge entry in directory " + where + " is cut");
        su->sp = true;
        su->spSkip = e[6];
      }
      at += len;
    }
    if (!more) return 0;
    // The rest of the entries in a continuation area: inside one sector of the image,
    // and never more than a few hops (an area may point back at itself).
    if (hops + 1 >= kMaxContinuations)
      return Fail("the continuation areas of directory " + where + " go round");
    if (static_cast<std::uint64_t>(ceOffset) + ceSize > kSector || ceLsn >= sectors_)
      return Fail("a continuation area of directory " + where + " points out of its sector");
    if (ceLsn != ceLsn_) {
      ceSector_.resize(kSector);
      if (ReadSectors(ceLsn, 1, ceSector_.data()) < 0) {
        ceLsn_ = UINT32_MAX;
        return kDiskReadError;
      }
      ceLsn_ = ceLsn;
    }
    held.assign(ceSector_.begin() + ceOffset, ceSector_.begin() + ceOffset + ceSize);
    area = held.data();
    size = held.size();
  }
}

/// Reads the records of the directory whose extent starts at `lsn` into `dir`.
int Image::Decode(std::uint32_t lsn, const std::string& where, Directory* dir) {
  ++directoryReads_;
  dir->lsn = lsn;
  if (lsn >= sectors_) return Fail("the record of " + where + " points past the end of the image");
  // Not cleared first: every byte decoded below is read from the image before (the reads
  // are whole), and a CD root of thousands of directories decodes thousands of chunks.
  std::unique_ptr<unsigned char[]> chunk(new unsigned char[static_cast<std::size_t>(kDirectoryChunk) * kSector]);
  if (ReadSectors(lsn, 1, chunk.get()) < 0) return kDiskReadError;
  // The directory's size is that of its own record, the first.
  std::uint32_t bytes = 0;
  if (chunk[0] < kRecordHeader + 1 || chunk[32] != 1 || chunk[33] != 0 || !Both32(&chunk[10], &bytes))
    return Fail("directory " + where + " has no record of itself");
  std::uint32_t own = 0;
  if (!Both32(&chunk[2], &own) || own + chunk[1] != lsn) return Fail("directory " + where + " cannot be reached");
  if (bytes == 0 || bytes > kMaxDirectoryBytes) return Fail("directory " + where + " has no record of itself");
  std::uint32_t total = (bytes + kSector - 1) / kSector;
  if (static_cast<std::uint64_t>(lsn) + total > sectors_)
    return Fail("the record of " + where + " points past the end of the image");

  std::size_t index = 0;        // records seen, "." and ".." the first two
  bool pendingParts = false;    // the last record was a part of a file of several extents
  std::string name;
  for (std::uint32_t base = 0; base < total; base += kDirectoryChunk) {
    std::uint32_t count = std::min(kDirectoryChunk, total - base);
    // The first sector is in hand already.
    std::uint32_t from = base == 0 ? 1 : 0;
    if (count > from && ReadSectors(lsn + base + from, count - from, chunk.get() + std::size_t{from} * kSector) < 0)
      return kDiskReadError;
    std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(count) * kSector,
                                            static_cast<std::size_t>(bytes) - static_cast<std::size_t>(base) * kSector);
    for (std::size_t at = 0; at < end;) {
      const unsigned char* r = &chunk[at];
      std::size_t len = r[0];
      std::size_t inSector = at % kSector;
      if (len == 0) {  // records do not cross a sector: the rest of this one is padding
        at += kSector - inSector;
        continue;
      }
      std::size_t nameLen = r[32];
      if (len < kRecordHeader || inSector + len > kSector || kRecordHeader + nameLen > len)
        return Fail("a record of directory " + where + " is cut");
      std::uint32_t extent = 0, size = 0;
      if (!Both32(r + 2, &extent) || !Both32(r + 10, &size) || !Both16(r + 28))
        return Fail("the two byte orders of a record of directory " + where + " disagree");
      unsigned char flags = r[25];
      std::size_t seen = index++;
      at += len;
      if (seen < 2) {
        if (nameLen != 1 || r[33] != seen) return Fail("directory " + where + " has no record of " + (seen ? "its parent" : "itself"));
        continue;
      }
      if (nameLen == 0 || (nameLen == 1 && r[33] <= 1))
        return Fail("a name in directory " + where + " cannot be decoded");
      if (flags & kFlagAssociated) continue;  // a Macintosh resource fork or the like

      SystemUse su;
      if (nameKind_ == 2) {
        std::size_t start = kRecordHeader + nameLen + (nameLen % 2 == 0 ? 1 : 0) + suSkip_;
        if (start < len && ReadSystemUse(r + start, len - start, where, &su)) return kDiskReadError;
      }
      if (su.relocated) continue;  // shown where its CL entry stands
      Record rec;
      if (nameKind_ == 2 && su.haveName) {
        rec.name = std::move(su.name);
      } else if (nameKind_ == 1) {
        if (!JolietName(r + 33, nameLen, &name)) return Fail("a name in directory " + where + " cannot be decoded");
        rec.name = WithoutVersion(name);
      } else {
        rec.name = WithoutVersion(std::string(reinterpret_cast<const char*>(r + 33), nameLen));
      }
      if (rec.name.empty() || rec.name == "." || rec.name == ".." || rec.name.find('/') != std::string::npos ||
          rec.name.find('\0') != std::string::npos)
        return Fail("a name in directory " + where + " cannot be decoded");
      std::string whole = Below(where, rec.name);
      std::uint32_t data = extent + r[1];  // past the extended attribute record
      rec.isDirectory = (flags & kFlagDirectory) != 0;
      rec.hidden = (flags & kFlagHidden) != 0;
      // Most records of a directory carry the same date: converted once.
      if (!haveLastDate_ || std::memcmp(lastDate_, r + 18, sizeof lastDate_) != 0) {
        std::memcpy(lastDate_, r + 18, sizeof lastDate_);
        lastPacked_ = PackedTime(r + 18);
        haveLastDate_ = true;
      }
      rec.packedTime = lastPacked_;
      rec.lsn = data;
      if (nameKind_ == 2 && su.haveMode && (su.mode & kModeType) == kModeLink) {
        rec.isLink = true;
        rec.isDirectory = false;
        rec.target = std::move(su.target);
      } else if (su.relocatedHere) {
        // A deep directory the mastering tool moved: its records are at the CL extent.
        if (su.childLsn == lsn) return Fail("directory " + whole + " holds itself (a loop)");
        if (su.childLsn >= sectors_) return Fail("the record of " + whole + " points past the end of the image");
        rec.isDirectory = true;
        rec.lsn = su.childLsn;
      } else {
        std::uint64_t last = static_cast<std::uint64_t>(data) + (static_cast<std::uint64_t>(size) + kSector - 1) / kSector;
        if (last > sectors_ || (rec.isDirectory && (size == 0 || size > kMaxDirectoryBytes)))
          return Fail("the record of " + whole + " points past the end of the image");
        if (rec.isDirectory && data == lsn) return Fail("directory " + whole + " holds itself (a loop)");
        rec.size = rec.isDirectory ? 0 : size;
        rec.zisofs = su.zisofs;
        rec.interleaved = r[26] != 0 || r[27] != 0;
      }
      if (rec.isDirectory) rec.size = 0;

      // The parts of a file of several extents come one after the other under one name,
      // the last without the flag: they make one file, its size held at 4 GiB less one.
      bool part = !rec.isDirectory && !rec.isLink && (flags & kFlagMultiExtent);
      if (pendingParts) {
        Record& head = dir->records.back();
        if (rec.isDirectory || rec.isLink || rec.name != head.name)
          return Fail("the parts of file " + Below(where, head.name) + " are not together");
        dir->parts.push_back({rec.lsn, rec.size});
        ++head.partCount;
        head.size = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{head.size} + rec.size, UINT32_MAX));
        head.zisofs = head.zisofs || rec.zisofs;
        head.interleaved = head.interleaved || rec.interleaved;
        pendingParts = part;
        continue;
      }
      if (part) {
        rec.firstPart = static_cast<std::uint32_t>(dir->parts.size());
        rec.partCount = 1;
        dir->parts.push_back({rec.lsn, rec.size});
        pendingParts = true;
      }
      dir->records.push_back(std::move(rec));
    }
  }
  if (index < 2) return Fail("directory " + where + " has no record of itself");
  if (pendingParts) return Fail("the parts of file " + Below(where, dir->records.back().name) + " are not together");

  // Records come in the order of their primary names, which is most often that of the
  // names shown too.
  auto byName = [](const Record& a, const Record& b) { return a.name < b.name; };
  if (!std::is_sorted(dir->records.begin(), dir->records.end(), byName))
    std::stable_sort(dir->records.begin(), dir->records.end(), byName);
  dir->records.erase(std::unique(dir->records.begin(), dir->records.end(),
                                 [](const Record& a, const Record& b) { return a.name == b.name; }),
                     dir->records.end());
  dir->records.shrink_to_fit();
  std::vector<std::string> names;
  names.reserve(dir->records.size());
  std::size_t heap = 0;
  for (const Record& r : dir->records) {
    names.push_back(r.name);
    heap += r.name.capacity() + r.target.capacity();
  }
  dir->index = NameIndex(std::move(names));
  // Each name is held three times (record, index key, index name).
  dir->bytes = sizeof(Directory) + dir->records.size() * (sizeof(Record) + 2 * sizeof(std::string)) + 3 * heap +
               dir->parts.size() * sizeof(Extent);
  return 0;
}

/// The records of the directory whose extent starts at `lsn`, from the cache or read.
Image::DirectoryPtr Image::DirectoryAt(std::uint32_t lsn, const std::vector<std::string>& path, int* code) {
  if (auto it = cache_.find(lsn); it != cache_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second.use);
    return it->second.dir;
  }
  if (!failure_.empty()) {  // a bad image stays bad
    *code = kDiskReadError;
    return nullptr;
  }
  auto dir = std::make_shared<Directory>();
  if (int c = Decode(lsn, Join(path), dir.get())) {
    *code = c;
    return nullptr;
  }
  // The least recently used directories make room: what an image costs stays bounded
  // however many records lead to its directories.
  while (!lru_.empty() && cachedBytes_ + dir->bytes > cacheBudget_) {
    auto old = cache_.find(lru_.back());
    cachedBytes_ -= old->second.dir->bytes;
    cache_.erase(old);
    lru_.pop_back();
  }
  lru_.push_front(lsn);
  cachedBytes_ += dir->bytes;
  cache_[lsn] = Cached{dir, lru_.begin()};
  return dir;
}

/// The record for `comp`: the exact name, else the first in byte order equal to it with
/// ASCII letter case ignored, as on a directory drive (the same name index).
const Image::Record* Image::LookUp(const Directory& dir, const std::string& comp) {
  auto byName = [](const Record& r, const std::string& n) { return r.name < n; };
  auto at = std::lower_bound(dir.records.begin(), dir.records.end(), comp, byName);
  if (at != dir.records.end() && at->name == comp) return &*at;
  std::optional<std::string> onImage = dir.index.LookUp(comp);
  if (!onImage) return nullptr;
  at = std::lower_bound(dir.records.begin(), dir.records.end(), *onImage, byName);
  return at != dir.records.end() && at->name == *onImage ? &*at : nullptr;
}

Image::Found Image::Walk(std::vector<std::string> comps, int hops) {
  Found f;
  f.rec.isDirectory = true;
  f.rec.lsn = rootLsn_;
  f.rec.packedTime = rootTime_;
  std::vector<std::uint32_t>& chain = f.chain;
  chain.assign(1, rootLsn_);
  std::string parentKey;  // the spelt components before the last, each ended by '/'
  if (hops == 0 && comps.size() > 1) {
    for (std::size_t i = 0; i + 1 < comps.size(); ++i) parentKey.append(comps[i]).push_back('/');
  }
  for (std::size_t i = 0; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    int code = 0;
    DirectoryPtr d = DirectoryAt(f.rec.lsn, f.canonical, &code);
    if (!d) { f.code = code; return f; }
    if (last && !parentKey.empty()) {  // kept for the next names of this directory
      lastParentKey_ = parentKey;
      lastParentDir_ = d;
      lastParentPath_ = Join(f.canonical);
    }
    const Record* r = LookUp(*d, comps[i]);
    if (!r) { f.code = last ? kFileNotFound : kPathNotFound; return f; }
    if (!r->isLink) {
      f.canonical.push_back(r->name);
      f.rec = *r;
      f.holder = d;
    } else {
      // A link is followed inside the image only: an absolute target, or one climbing
      // above the root, means the host's files, and the name is not there.
      std::vector<std::string> target = f.canonical;
      bool leaves = r->target.empty() || r->target[0] == '/' || hops >= kMaxLinkHops;
      for (std::size_t a = 0; !leaves && a <= r->target.size();) {
        std::size_t b = r->target.find('/', a);
        if (b == std::string::npos) b = r->target.size();
        std::string part = r->target.substr(a, b - a);
        if (part == "..") {
          if (target.empty()) leaves = true;
          else target.pop_back();
        } else if (!part.empty() && part != ".") {
          target.push_back(part);
        }
        a = b + 1;
      }
      Found g;
      if (!leaves) g = Walk(target, hops + 1);
      if (leaves || g.code) {
        f.code = g.code == kDiskReadError ? g.code : (last ? kFileNotFound : kPathNotFound);
        return f;
      }
      std::string name = r->name;
      f.canonical = std::move(g.canonical);
      f.rec = std::move(g.rec);
      f.holder = std::move(g.holder);
      chain = std::move(g.chain);  // the walk goes on below the target, checked there
      if (last) f.rec.name = name;
    }
    if (!r->isLink && f.rec.isDirectory) {
      // A directory recorded inside itself or below itself would make the tree endless.
      if (std::find(chain.begin(), chain.end(), f.rec.lsn) != chain.end()) {
        f.code = Fail("directory " + Join(f.canonical) + " holds itself (a loop)");
        return f;
      }
      if (chain.size() > kMaxDepth) {
        f.code = Fail("directories go deeper than 256 levels at " + Join(f.canonical));
        return f;
      }
      chain.push_back(f.rec.lsn);
    }
    if (!last && !f.rec.isDirectory) { f.code = kPathNotFound; return f; }
  }
  return f;
}

int Image::List(std::string_view dir, std::vector<Entry>* out) {
  out->clear();
  Found f = Walk(Components(dir), 0);
  if (f.code) return f.code == kFileNotFound ? kPathNotFound : f.code;
  if (!f.rec.isDirectory) return kPathNotFound;
  int code = 0;
  DirectoryPtr d = DirectoryAt(f.rec.lsn, f.canonical, &code);
  if (!d) return code;
  std::vector<std::string> path = f.canonical;
  for (const Record& r : d->records) {
    Entry e;
    if (r.isLink) {
      path.push_back(r.name);
      Entry target;
      int c = Stat(Join(path), &target);
      path.pop_back();
      if (c == kDiskReadError) return c;
      if (c) continue;  // a link leaving the image, dangling or looping is absent
      e = target;
      e.hidden = r.hidden;
    } else {
      e.isDirectory = r.isDirectory;
      e.hidden = r.hidden;
      e.size = r.size;
      e.packedTime = r.packedTime;
    }
    e.name = r.name;
    out->push_back(std::move(e));
  }
  return 0;
}

const Image::Record* Image::InLastParent(std::string_view path, bool* absent) {
  *absent = false;
  if (!lastParentDir_) return nullptr;
  // The path must be spelt as the key is: plain components, each ended by one separator
  // (one separator before the first is the root's).
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) path.remove_prefix(1);
  std::size_t cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos || cut + 1 != lastParentKey_.size()) return nullptr;
  std::string_view name = path.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return nullptr;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= cut; ++i) {
    char c = path[i] == '\\' ? '/' : path[i];
    if (c != lastParentKey_[i]) return nullptr;
    if (c != '/') continue;
    std::string_view comp = path.substr(start, i - start);
    if (comp.empty() || comp == "." || comp == "..") return nullptr;
    start = i + 1;
  }
  lookupName_.assign(name);
  const Record* r = LookUp(*lastParentDir_, lookupName_);
  if (!r) *absent = true;
  // A directory found here is walked to, so that it is checked against its ancestors.
  return r && !r->isLink && !r->isDirectory ? r : nullptr;
}

int Image::Stat(std::string_view path, Entry* out) {
  // A run stats the files of one directory one after the other: found in the directory
  // of the last lookup, a name needs neither its path split nor a walk from the root.
  bool absent = false;
  if (const Record* r = InLastParent(path, &absent)) {
    out->name = r->name;
    out->isDirectory = r->isDirectory;
    out->hidden = r->hidden;
    out->size = r->size;
    out->packedTime = r->packedTime;
    return 0;
  }
  if (absent) return kFileNotFound;
  Found f = Walk(Components(path), 0);
  if (f.code) return f.code;
  out->name = f.canonical.empty() ? std::string() : f.rec.name;
  out->isDirectory = f.rec.isDirectory;
  out->hidden = f.rec.hidden;
  out->size = f.rec.size;
  out->packedTime = f.rec.packedTime;
  return 0;
}

/// A file for plain record `rec` of `dir`; its contents must be ones this reader reads.
int Image::Opened(const Directory& dir, const Record& rec, const std::string& where, std::unique_ptr<File>* out) {
  if (rec.zisofs) return Fail("file " + where + " is compressed (zisofs), which is not read");
  if (rec.interleaved) return Fail("file " + where + " is interleaved, which is not read");
  std::vector<Extent> parts;
  if (rec.partCount == 0) parts.push_back({rec.lsn, rec.size});
  else parts.assign(dir.parts.begin() + rec.firstPart, dir.parts.begin() + rec.firstPart + rec.partCount);
  out->reset(new File(this, std::move(parts), rec.size));
  return 0;
}

int Image::OpenRead(std::string_view path, std::unique_ptr<File>* out) {
  bool absent = false;
  if (const Record* r = InLastParent(path, &absent)) {
    DirectoryPtr holder = lastParentDir_;
    return Opened(*holder, *r, Below(lastParentPath_, r->name), out);
  }
  if (absent) return kFileNotFound;
  Found f = Walk(Components(path), 0);
  if (f.code) return f.code;
  if (f.rec.isDirectory) return kAccessDenied;
  return Opened(*f.holder, f.rec, Join(f.canonical), out);
}

long File::Read(void* buffer, std::size_t n) {
  auto* to = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < n && offset_ < size_) {
    if (offset_ < chunkStart_ || offset_ >= chunkStart_ + chunk_.size()) {
      // The part that holds the offset, and the sectors of it from there.
      std::uint64_t partStart = 0;
      std::size_t p = 0;
      while (p + 1 < parts_.size() && offset_ >= partStart + parts_[p].size) partStart += parts_[p++].size;
      std::uint64_t inPart = offset_ - partStart;
      std::uint32_t first = static_cast<std::uint32_t>(inPart / kSector);
      std::uint64_t partBytes = std::min<std::uint64_t>(parts_[p].size, size_ - partStart);
      auto total = static_cast<std::uint32_t>((partBytes + kSector - 1) / kSector);
      if (first >= total) return static_cast<long>(done);
      std::uint32_t count = std::min(kFileChunk, total - first);
      chunk_.resize(static_cast<std::size_t>(count) * kSector);
      if (image_->ReadSectors(parts_[p].lsn + first, count, chunk_.data()) < 0) {
        chunk_.clear();
        return -kDiskReadError;
      }
      chunkStart_ = partStart + std::uint64_t{first} * kSector;
      // The chunk ends where the part's bytes end, not at its last sector's end.
      std::uint64_t usable = std::min<std::uint64_t>(chunk_.size(), partStart + partBytes - chunkStart_);
      chunk_.resize(static_cast<std::size_t>(usable));
    }
    std::size_t from = static_cast<std::size_t>(offset_ - chunkStart_);
    std::size_t take = std::min({n - done, chunk_.size() - from, static_cast<std::size_t>(size_ - offset_)});
    std::memcpy(to + done, chunk_.data() + from, take);
    done += take;
    offset_ += take;
  }
  return static_cast<long>(done);
}

}  // namespace cw::iso
