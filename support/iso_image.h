// A CD image read as a drive: ISO 9660 levels 1 to 3 with Joliet and Rock Ridge names,
// read through libiso9660 without mounting it (mounting needs root and a kernel driver).
//
// The interface has the shape of a drive: list a directory, stat a name, open a file for
// reading. Paths are texts below the image's root, "\" or "/" separated, with "." and ".."
// taken lexically and never climbing above the root (the host layer has taken the drive
// letter off). Each component is matched as on a directory drive: the exact name wins,
// else the first name in byte order that differs only in ASCII letter case.
//
// Names: Rock Ridge when the image has it, else Joliet, else the primary names with their
// version suffix (";1") and the dot of a name without extension dropped. A Rock Ridge
// symbolic link is followed inside the image; one that leaves it (an absolute target, or
// ".." above the root), dangles or loops is absent. Every file is read-only.
//
// What the image records is not trusted: an extent past the image's end, a directory
// whose records the library cannot give, a directory that holds one of its ancestors, a
// name the library cannot decode. Each makes the operation fail with kDiskReadError and
// `Failure()` gives the line to show ("D: is not a readable CD image: ...").
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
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

/// A file of the image opened for reading; contents are read sector range by sector range.
class File {
 public:
  /// Reads up to `n` bytes; gives the count (0 at the end), or minus the program code.
  long Read(void* buffer, std::size_t n);
  /// Moves the reading position to byte `offset` (past the end, reads give 0).
  void Seek(std::uint64_t offset) { offset_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, size_)); }
  std::uint32_t Size() const { return size_; }

 private:
  friend class Image;
  File(Image* image, std::uint32_t lsn, std::uint32_t size) : image_(image), lsn_(lsn), size_(size) {}
  Image* image_;
  std::uint32_t lsn_;
  std::uint32_t size_;
  std::uint32_t offset_ = 0;
  std::vector<unsigned char> chunk_;  // sectors read ahead
  std::uint32_t chunkStart_ = 0;      // file offset of chunk_[0]
};

class Image {
 public:
  /// Opens the image file at host path `hostPath` for drive `drive` ('D'). Gives null and
  /// the failure line in `*failure` when it is no image the library can read.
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

  /// Reads every directory of the tree once (and keeps it), so that a fault anywhere in
  /// it is found before a program relies on the image; gives 0 or kDiskReadError.
  int CheckTree();

  /// "D: is not a readable CD image: <why>" once the image has been found bad, else "".
  const std::string& Failure() const { return failure_; }
  /// How many directories have had their records read (each is read once).
  std::uint64_t DirectoryReadCount() const { return directoryReads_; }
  /// Which names the image is read with: "Rock Ridge", "Joliet" or "ISO 9660".
  const char* NameKind() const;

 private:
  friend class File;
  struct Record;
  struct Directory;
  struct Found;

  Image() = default;
  int Fail(const std::string& why);
  const Directory* DirectoryAt(const std::vector<std::string>& canonical, std::uint32_t lsn, int* code);
  static const Record* LookUp(const Directory& dir, const std::string& comp);
  Found Walk(std::vector<std::string> comps, int hops);
  /// The record `path` names in the directory of the last lookup when `path` is spelt
  /// plainly below it and the record is no link; else null, `*absent` telling whether
  /// that directory was searched and holds no such name.
  const Record* InLastParent(std::string_view path, bool* absent);
  int Describe(const std::vector<std::string>& parent, const Record& rec, int hops, Found* out);
  long ReadSectors(std::uint32_t lsn, std::uint32_t count, unsigned char* into);

  void* iso_ = nullptr;              // iso9660_t
  char drive_ = 'D';
  bool rawFrames_ = false;           // sectors in frames of 2352 bytes (BIN, NRG)
  int nameKind_ = 0;                 // 0 primary, 1 Joliet, 2 Rock Ridge
  std::uint32_t sectors_ = 0;        // the image's size in sectors, as far as it reaches
  std::uint32_t rootLsn_ = 0;
  std::uint32_t rootTime_ = 0;       // the root's own record's date, FAT-packed
  std::map<std::string, std::unique_ptr<Directory>> dirs_;  // by canonical path
  // The directory the last path was found in, by that path's spelling: a run looks up
  // every file of a directory one after the other, and walks from the root once for them.
  std::string lastParentKey_;
  const Directory* lastParentDir_ = nullptr;  // its records (directories are never dropped)
  std::string lookupName_;                    // the name looked up there (kept: no allocation)
  std::uint64_t directoryReads_ = 0;
  std::string failure_;
};

}  // namespace cw::iso
