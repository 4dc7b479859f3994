// A CD image read through libiso9660 (libcdio). The library decodes the volume
// descriptors, the directory records and the Rock Ridge and Joliet names; this file
// chooses the names, matches them as a DOS drive does, follows links inside the image and
// checks every extent and directory the library gives against the image before using it.
#include "support/iso_image.h"

#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "support/name_index.h"
#include "support/paths.h"
#include "support/runtime.h"

namespace cw::iso {
namespace {

constexpr std::uint32_t kSector = ISO_BLOCKSIZE;
// Links followed on one lookup before the name counts as a loop (Linux allows 40).
constexpr int kMaxLinkHops = 40;
// A directory larger than this is no directory a mastering tool wrote.
constexpr std::uint32_t kMaxDirectoryBytes = 64u << 20;
// File contents are read this many sectors at a time.
constexpr std::uint32_t kChunkSectors = 32;

// The library reports what it dislikes on stderr; the image's one failure line is ours.
void QuietLog(cdio_log_level_t, const char*) {}

iso9660_t* Iso(void* p) { return static_cast<iso9660_t*>(p); }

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

/// The recorded time (the library has applied the image's UTC offset and made it local)
/// packed as on FAT; a time no calendar holds gives the FAT epoch.
std::uint32_t PackedTime(const struct tm& t) {
  bool sane = t.tm_mon >= 0 && t.tm_mon <= 11 && t.tm_mday >= 1 && t.tm_mday <= 31 && t.tm_hour >= 0 &&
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

struct StatList {
  CdioList_t* list = nullptr;
  ~StatList() {
    if (list) iso9660_filelist_free(list);
  }
};

}  // namespace

struct Image::Record {
  std::string name;
  std::string target;        // a Rock Ridge link's target
  bool isDirectory = false;
  bool isLink = false;
  bool hidden = false;
  std::uint32_t lsn = 0;
  std::uint32_t size = 0;
  std::uint32_t packedTime = 0;
};

struct Image::Directory {
  std::uint32_t lsn = 0;
  std::vector<Record> records;  // byte order of names, no duplicates
  NameIndex index;              // the same names, for lookups in any letter case
};

struct Image::Found {
  int code = 0;
  std::vector<std::string> canonical;  // names as recorded, links resolved
  Record rec;                          // what the path names (the root: a directory)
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
  iso9660_t* p = iso9660_open_ext(hostPath.c_str(), ISO_EXTENSION_ALL);
  if (!p) {
    p = iso9660_open_fuzzy_ext(hostPath.c_str(), ISO_EXTENSION_ALL, 64);
    img->rawFrames_ = true;
  }
  if (!p) return fail("no ISO 9660 volume descriptor");
  img->iso_ = p;

  iso9660_pvd_t pvd;
  if (!iso9660_ifs_read_pvd(p, &pvd)) return fail("the primary volume descriptor cannot be read");
  int space = iso9660_get_pvd_space_size(&pvd);
  if (space <= 0) return fail("the volume size is not recorded");
  img->sectors_ = static_cast<std::uint32_t>(std::min<std::uintmax_t>(static_cast<std::uint32_t>(space), bytes / kSector));

  // Rock Ridge lives in the primary tree, Joliet in a tree of its own: look at the
  // primary root first and read the Joliet tree only when the primary has no Rock Ridge.
  std::uint8_t joliet = iso9660_ifs_get_joliet_level(p);
  if (joliet && !iso9660_ifs_read_superblock(p, ISO_EXTENSION_ROCK_RIDGE))
    return fail("the primary volume descriptor cannot be read");
  bool rock = false;
  {
    StatList root;
    root.list = iso9660_ifs_readdir(p, "/");
    if (!root.list) return fail("the root directory cannot be read");
    CdioListNode_t* node;
    _CDIO_LIST_FOREACH(node, root.list) {
      auto* s = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
      if (s && s->rr.b3_rock == yep) rock = true;
    }
  }
  if (!rock && joliet && !iso9660_ifs_read_superblock(p, ISO_EXTENSION_ALL))
    return fail("the Joliet volume descriptor cannot be read");
  img->nameKind_ = rock ? 2 : (joliet ? 1 : 0);
  {
    StatList root;
    root.list = iso9660_ifs_readdir(p, "/");
    if (!root.list) return fail("the root directory cannot be read");
    CdioListNode_t* first = _cdio_list_begin(root.list);
    auto* s = first ? static_cast<iso9660_stat_t*>(_cdio_list_node_data(first)) : nullptr;
    if (!s || std::strcmp(s->filename, ".") != 0) return fail("the root directory has no record of itself");
    img->rootLsn_ = static_cast<std::uint32_t>(s->lsn);
    img->rootTime_ = PackedTime(s->tm);
  }
  int code = 0;
  if (!img->DirectoryAt({}, img->rootLsn_, &code)) {
    *failure = img->failure_;
    return nullptr;
  }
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

/// The records of the directory at `canonical` whose extent starts at `lsn`, read once.
const Image::Directory* Image::DirectoryAt(const std::vector<std::string>& canonical, std::uint32_t lsn, int* code) {
  std::string key = Join(canonical);
  if (auto it = dirs_.find(key); it != dirs_.end()) return it->second.get();
  // A directory recorded inside itself would make the tree endless.
  std::vector<std::string> up = canonical;
  while (!up.empty()) {
    up.pop_back();
    auto it = dirs_.find(Join(up));
    if (it != dirs_.end() && it->second->lsn == lsn) {
      *code = Fail("directory " + key + " holds itself (a loop)");
      return nullptr;
    }
  }
  ++directoryReads_;
  StatList list;
  list.list = iso9660_ifs_readdir(Iso(iso_), key.c_str());
  if (!list.list) {
    *code = Fail("the records of directory " + key + " cannot be read");
    return nullptr;
  }
  auto dir = std::make_unique<Directory>();
  dir->lsn = lsn;
  std::vector<std::uint32_t> order;  // extents in record order, to pair with the flags
  std::uint32_t dirBytes = 0;
  CdioListNode_t* node;
  std::size_t index = 0;
  _CDIO_LIST_FOREACH(node, list.list) {
    auto* s = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
    std::size_t at = index++;
    if (!s) { *code = Fail("a record of directory " + key + " cannot be decoded"); return nullptr; }
    std::string name = s->filename;
    auto lsnOf = static_cast<std::uint32_t>(s->lsn);
    order.push_back(lsnOf);
    if (at < 2 && (name == "." || name == "..")) {
      if (name == ".") {
        if (lsnOf != lsn) { *code = Fail("directory " + key + " cannot be reached"); return nullptr; }
        dirBytes = s->size;
      }
      continue;
    }
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      *code = Fail("a name in directory " + key + " cannot be decoded");
      return nullptr;
    }
    Record r;
    r.name = nameKind_ == 2 ? name : WithoutVersion(name);
    r.isDirectory = s->type == iso9660_stat_s::_STAT_DIR;
    r.lsn = lsnOf;
    r.size = r.isDirectory ? 0 : s->size;
    r.packedTime = PackedTime(s->tm);
    if (nameKind_ == 2 && (s->rr.st_mode & S_IFMT) == S_IFLNK) {
      r.isLink = true;
      r.isDirectory = false;
      if (s->rr.psz_symlink && s->rr.i_symlink > 0)
        r.target.assign(s->rr.psz_symlink, strnlen(s->rr.psz_symlink, static_cast<std::size_t>(s->rr.i_symlink)));
    } else {
      std::uint64_t end = static_cast<std::uint64_t>(s->lsn) + (static_cast<std::uint64_t>(s->size) + kSector - 1) / kSector;
      if (s->lsn < 0 || end > sectors_ || (r.isDirectory && (s->size == 0 || s->size > kMaxDirectoryBytes))) {
        *code = Fail("the record of " + Join(canonical) + (canonical.empty() ? "" : "/") + r.name +
                     " points past the end of the image");
        return nullptr;
      }
    }
    dir->records.push_back(std::move(r));
  }
  if (dirBytes == 0 || dirBytes > kMaxDirectoryBytes) {
    *code = Fail("directory " + key + " has no record of itself");
    return nullptr;
  }

  // The hidden bit: the library's records do not carry the flags, so they are taken from
  // the directory's own sectors, record by record in the same order, where each record
  // says its length; a record that does not fit leaves the bits off.
  std::vector<unsigned char> raw(static_cast<std::size_t>((dirBytes + kSector - 1) / kSector) * kSector);
  if (ReadSectors(lsn, static_cast<std::uint32_t>(raw.size() / kSector), raw.data()) < 0) {
    *code = kDiskReadError;
    return nullptr;
  }
  std::vector<std::pair<std::uint32_t, bool>> flags;
  for (std::size_t at = 0; at < dirBytes && at < raw.size();) {
    std::size_t len = raw[at];
    if (len == 0) {  // records do not cross a sector: the rest of this one is padding
      at = (at / kSector + 1) * kSector;
      continue;
    }
    if (len < sizeof(iso9660_dir_t) || at + len > raw.size()) break;
    iso9660_dir_t rec;
    std::memcpy(&rec, &raw[at], sizeof rec);
    flags.emplace_back(from_733(rec.extent), (rec.file_flags & ISO_EXISTENCE) != 0);
    at += len;
  }
  if (flags.size() == order.size()) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (flags[i].first != order[i]) break;
      if (i < 2) continue;
      if (next < dir->records.size()) dir->records[next++].hidden = flags[i].second;
    }
  }

  // Records come in the order of their primary names, which is most often that of the
  // names shown too.
  auto byName = [](const Record& a, const Record& b) { return a.name < b.name; };
  if (!std::is_sorted(dir->records.begin(), dir->records.end(), byName))
    std::stable_sort(dir->records.begin(), dir->records.end(), byName);
  dir->records.erase(std::unique(dir->records.begin(), dir->records.end(),
                                 [](const Record& a, const Record& b) { return a.name == b.name; }),
                     dir->records.end());
  std::vector<std::string> names;
  names.reserve(dir->records.size());
  for (const Record& r : dir->records) names.push_back(r.name);
  dir->index = NameIndex(std::move(names));
  dir->records.shrink_to_fit();  // every directory of the image stays: no slack kept
  return (dirs_[key] = std::move(dir)).get();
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
  std::string parentKey;  // the spelt components before the last, each ended by '/'
  if (hops == 0 && comps.size() > 1) {
    for (std::size_t i = 0; i + 1 < comps.size(); ++i) parentKey.append(comps[i]).push_back('/');
  }
  for (std::size_t i = 0; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    int code = 0;
    const Directory* d = DirectoryAt(f.canonical, f.rec.lsn, &code);
    if (!d) { f.code = code; return f; }
    if (last && !parentKey.empty()) {  // kept for the next names of this directory
      lastParentKey_ = parentKey;
      lastParentDir_ = d;
    }
    const Record* r = LookUp(*d, comps[i]);
    if (!r) { f.code = last ? kFileNotFound : kPathNotFound; return f; }
    if (!r->isLink) {
      f.canonical.push_back(r->name);
      f.rec = *r;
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
      f.canonical = std::move(g.canonical);
      std::string name = r->name;
      f.rec = g.rec;
      if (last) f.rec.name = name;
    }
    if (!last && !f.rec.isDirectory) { f.code = kPathNotFound; return f; }
  }
  return f;
}

int Image::CheckTree() {
  // Each directory extent is read once, whatever number of records lead to it: an image
  // whose records fan out onto the same directories again and again stays a linear walk.
  std::vector<std::pair<std::vector<std::string>, std::uint32_t>> pending{{{}, rootLsn_}};
  std::set<std::uint32_t> seen{rootLsn_};
  while (!pending.empty()) {
    auto [path, lsn] = std::move(pending.back());
    pending.pop_back();
    int code = 0;
    const Directory* d = DirectoryAt(path, lsn, &code);
    if (!d) return code;
    for (const Record& r : d->records) {
      if (r.isLink) {
        // Read by the name, so that a link the library gives badly fails here.
        Entry unused;
        path.push_back(r.name);
        int c = Stat(Join(path), &unused);
        path.pop_back();
        if (c == kDiskReadError) return c;
        continue;
      }
      if (!r.isDirectory || !seen.insert(r.lsn).second) continue;
      std::vector<std::string> below = path;
      below.push_back(r.name);
      pending.emplace_back(std::move(below), r.lsn);
    }
  }
  return 0;
}

int Image::List(std::string_view dir, std::vector<Entry>* out) {
  out->clear();
  Found f = Walk(Components(dir), 0);
  if (f.code) return f.code == kFileNotFound ? kPathNotFound : f.code;
  if (!f.rec.isDirectory) return kPathNotFound;
  int code = 0;
  const Directory* d = DirectoryAt(f.canonical, f.rec.lsn, &code);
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
  return r && !r->isLink ? r : nullptr;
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

int Image::OpenRead(std::string_view path, std::unique_ptr<File>* out) {
  bool absent = false;
  if (const Record* r = InLastParent(path, &absent)) {
    if (r->isDirectory) return kAccessDenied;
    out->reset(new File(this, r->lsn, r->size));
    return 0;
  }
  if (absent) return kFileNotFound;
  Found f = Walk(Components(path), 0);
  if (f.code) return f.code;
  if (f.rec.isDirectory) return kAccessDenied;
  out->reset(new File(this, f.rec.lsn, f.rec.size));
  return 0;
}

long File::Read(void* buffer, std::size_t n) {
  auto* to = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < n && offset_ < size_) {
    if (offset_ < chunkStart_ || offset_ >= chunkStart_ + chunk_.size()) {
      std::uint32_t first = offset_ / kSector;
      std::uint32_t total = (size_ + kSector - 1) / kSector;
      std::uint32_t count = std::min(kChunkSectors, total - first);
      chunk_.resize(static_cast<std::size_t>(count) * kSector);
      if (image_->ReadSectors(lsn_ + first, count, chunk_.data()) < 0) {
        chunk_.clear();
        return -kDiskReadError;
      }
      chunkStart_ = first * kSector;
    }
    std::size_t from = offset_ - chunkStart_;
    std::size_t take = std::min({n - done, chunk_.size() - from, static_cast<std::size_t>(size_ - offset_)});
    std::memcpy(to + done, chunk_.data() + from, take);
    done += take;
    offset_ += static_cast<std::uint32_t>(take);
  }
  return static_cast<long>(done);
}

}  // namespace cw::iso
