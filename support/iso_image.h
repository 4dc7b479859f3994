// A CD image read as a drive: ISO 9660 levels 1 to 3 with Joliet and Rock Ridge names,
// without mounting it (mounting needs root and a kernel driver). libiso9660 opens the
// image (plain, or raw 2352-byte frames of a BIN/NRG), reads its sectors and converts
// its dates; the directory records, Joliet names and Rock Ridge entries are decoded here,
// directory by directory from its extent, so that reading a tree costs its size once.
//
// The interface has the shape of a drive: list a directory, stat a name, open a file for
// reading. Paths are texts below the image's root, "\" or "/" separated, with "." and ".."
// taken lexically and never climbing above the root (the host layer has taken the drive
// letter off). Each component is matched as on a directory drive: the exact name wins,
// else the first name in byte order that differs only in ASCII letter case.
//
// Names: Rock Ridge when the root's own record says the image has it (SP), else Joliet,
// else the primary names with their version suffix (";1") and the dot of a name without
// extension dropped. A Rock Ridge symbolic link is followed inside the image; one that
// leaves it (an absolute target, or ".." above the root), dangles or loops is absent. A
// directory the mastering tool relocated (CL/RE) shows at its real place only. Files of
// several extents read as one. Every file is read-only.
//
// What the image records is not trusted. Each directory is checked when it is first read:
// records that do not fit their sector, fields whose two byte orders disagree, extents
// past the image's end, Rock Ridge entries cut or out of their area, continuation areas
// that go round, names too long or undecodable, a directory that holds itself or one of
// its ancestors, a tree deeper than 256. Any of them makes the operation fail with
// kDiskReadError and `Failure()` gives the line to show ("D: is not a readable CD image:
// ..."). Decoded directories are kept by extent in a cache of bounded size, so that
// records that alias one directory many times cost it once.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cw::iso {

/// One entry of an image directory, in the terms of the host layer.
struct Entry {
  std::string name;             // as the image gives it (see above)
  bool isDirectory = false;
  bool hidden = false;          // the record's existence bit ("hidden" on DOS)
  std::uint32_t size = 0;       // bytes; 0 for directories
  std::uint32_t packedTime = 0; // recorded time in local time, FAT-packed and clamped
};

class Image;

/// One run of sectors of a file: a file has one, a file of several extents more.
struct Extent {
  std::uint32_t lsn = 0;
  std::uint32_t size = 0;
};

/// A file of the image opened for reading; contents are read sector range by sector range.
class File {
 public:
  /// Reads up to `n` bytes; gives the count (0 at the end), or minus the program code.
  long Read(void* buffer, std::size_t n);
  /// Moves the reading position to byte `offset` (past the end, reads give 0).
  void Seek(std::uint64_t offset) { offset_ = std::min<std::uint64_t>(offset, size_); }
  std::uint32_t Size() const { return size_; }

 private:
  friend class Image;
  File(Image* image, std::vector<Extent> parts, std::uint32_t size)
      : image_(image), parts_(std::move(parts)), size_(size) {}
  Image* image_;
  std::vector<Extent> parts_;
  std::uint32_t size_;
  std::uint64_t offset_ = 0;
  std::vector<unsigned char> chunk_;  // sectors read ahead, of one part
  std::uint64_t chunkStart_ = 0;      // file offset of chunk_[0]
};

class Image {
 public:
  /// Opens the image file at host path `hostPath` for drive `drive` ('D'). Gives null and
  /// the failure line in `*failure` when it is no image that can be read. Only the volume
  /// descriptors and the root's first sector are read here.
  static std::unique_ptr<Image> Open(const std::string& hostPath, char drive, std::string* failure);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  /// The entries of directory `dir` ("" or "\" for the root), without "." and "..", in
  /// byte order of their names, links resolved; gives 0, 3 (no such directory) or
  /// kDiskReadError (see `Failure`).
  int List(std::string_view dir, std::vector<Entry>* out);
  /// The entry `path` names (the root is a directory named ""); gives 0, 2 (no such
  /// name), 3 (a directory on the way is missing) or kDiskReadError.
  int Stat(std::string_view path, Entry* out);
  /// Opens plain file `path`; gives 0, 2, 3, 5 (a directory) or kDiskReadError. The file
  /// reads through this image and must not outlive it.
  int OpenRead(std::string_view path, std::unique_ptr<File>* out);

  /// "D: is not a readable CD image: <why>" once the image has been found bad, else "".
  const std::string& Failure() const { return failure_; }
  /// How many times directory records have been decoded from the image.
  std::uint64_t DirectoryReadCount() const { return directoryReads_; }
  /// The estimated bytes of the decoded directories kept now.
  std::size_t CachedBytes() const { return cachedBytes_; }
  /// Which names the image is read with: "Rock Ridge", "Joliet" or "ISO 9660".
  const char* NameKind() const;

  /// The bound of `CachedBytes` (one directory larger than it is kept alone).
  static constexpr std::size_t kCacheBudget = 16u << 20;
  /// Sets another bound (the tests' small trees fill a small one).
  void SetCacheBudget(std::size_t bytes) { cacheBudget_ = bytes; }

 private:
  friend class File;
  struct Record;
  struct Directory;
  struct Found;
  struct SystemUse;
  using DirectoryPtr = std::shared_ptr<const Directory>;

  Image() = default;
  int Fail(const std::string& why);
  /// The decoded directory whose extent starts at `lsn`, `path` naming it in a failure.
  DirectoryPtr DirectoryAt(std::uint32_t lsn, const std::vector<std::string>& path, int* code);
  int Decode(std::uint32_t lsn, const std::string& where, Directory* dir);
  int ReadSystemUse(const unsigned char* area, std::size_t size, const std::string& where, SystemUse* su);
  static const Record* LookUp(const Directory& dir, const std::string& comp);
  Found Walk(std::vector<std::string> comps, int hops);
  /// The record `path` names in the directory of the last lookup when `path` is spelt
  /// plainly below it and the record is no link; else null, `*absent` telling whether
  /// that directory was searched and holds no such name.
  const Record* InLastParent(std::string_view path, bool* absent);
  int Opened(const Directory& dir, const Record& rec, const std::string& where, std::unique_ptr<File>* out);
  long ReadSectors(std::uint32_t lsn, std::uint32_t count, unsigned char* into);

  void* iso_ = nullptr;              // iso9660_t
  char drive_ = 'D';
  bool rawFrames_ = false;           // sectors in frames of 2352 bytes (BIN, NRG)
  int nameKind_ = 0;                 // 0 primary, 1 Joliet, 2 Rock Ridge
  std::uint32_t suSkip_ = 0;         // bytes before each system-use area (SP)
  std::uint32_t sectors_ = 0;        // the image's size in sectors, as far as it reaches
  std::uint32_t rootLsn_ = 0;
  std::uint32_t rootTime_ = 0;       // the root's own record's date, FAT-packed

  // Decoded directories by extent, the most recently used first in `lru_`.
  struct Cached {
    DirectoryPtr dir;
    std::list<std::uint32_t>::iterator use;
  };
  std::unordered_map<std::uint32_t, Cached> cache_;
  std::list<std::uint32_t> lru_;
  std::size_t cachedBytes_ = 0;
  std::size_t cacheBudget_ = kCacheBudget;
  // The last recorded date converted, and what it gave.
  bool haveLastDate_ = false;
  unsigned char lastDate_[7] = {};
  std::uint32_t lastPacked_ = 0;
  // One sector of continuation areas: many records point into the same one.
  std::uint32_t ceLsn_ = UINT32_MAX;
  std::vector<unsigned char> ceSector_;

  // The directory the last path was found in, by that path's spelling: a run looks up
  // every file of a directory one after the other, and walks from the root once for them.
  std::string lastParentKey_;
  DirectoryPtr lastParentDir_;
  std::string lastParentPath_;  // its canonical path, for failure lines
  std::string lookupName_;      // the name looked up there (kept: no allocation)
  std::uint64_t directoryReads_ = 0;
  std::string failure_;
};

}  // namespace cw::iso
