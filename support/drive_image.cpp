/*
 * Presents CD images as read-only drives. A host-side path is cut at the drive's root and turned
 * into a path inside the image, the image reader is asked, and its program code comes back as an
 * errno. There is one drive for each root, and its image is opened at the first need. Open files
 * of all image drives share one table, so a handle alone is enough to read, seek or close. Each
 * open file points at its drive, which must therefore outlive it.
 */
#include "support/drive_image.h"

#include <cerrno>
#include <functional>
#include <map>

#include "support/host_faults.h"
#include "support/runtime.h"

namespace cw::host {
namespace {

/// The errno a host call would give for a program code of the image reader.
int ErrnoOf(int code) {
  switch (code) {
    case 0: return 0;
    case kFileNotFound: return ENOENT;
    case kPathNotFound: return ENOTDIR;
    case kAccessDenied: return EACCES;
    // Every code without a case of its own becomes a plain I/O error.
    default: return EIO;
  }
}

std::map<std::string, std::unique_ptr<ImageDrive>> g_images;  // by root
// Open files by handle number less kImageHandleBase, with their drives; a closed slot
// is null and reused.
struct OpenFile {
  std::unique_ptr<iso::File> file;
  ImageDrive* drive = nullptr;
};
std::vector<OpenFile> g_files;

}  // namespace

// The hash takes `root_` because `root` has been moved from by then; `root_` must stay declared
// before `device_`.
ImageDrive::ImageDrive(std::string root, char letter)
    : root_(std::move(root)), letter_(letter), device_(std::hash<std::string>{}(root_)) {}

// Until the image is open the reason lies in `failure_`; afterwards the image keeps its own.
const std::string& ImageDrive::Failure() const { return image_ ? image_->Failure() : failure_; }

// Once `failure_` holds a reason the open is not tried again. The return counts on
// `RunErrorSaying` not coming back, as `image_` is null there.
iso::Image& ImageDrive::Opened() {
  if (!image_) {
    if (failure_.empty()) image_ = iso::Image::Open(root_, letter_, &failure_);
    if (!image_) RunErrorSaying(failure_, kDiskReadError);
  }
  return *image_;
}

// Gives the reason as text where `Opened` would end the run. Listing the root brings out errors
// that show only on reading; the entries themselves are not used.
const std::string& ImageDrive::Probe() {
  if (!image_ && failure_.empty()) image_ = iso::Image::Open(root_, letter_, &failure_);
  if (image_) {
    std::vector<iso::Entry> entries;
    image_->List("", &entries);
  }
  return Failure();
}

// A disk read error with a known reason ends the run with that text; other codes pass through to
// the caller.
int ImageDrive::Checked(int code) {
  if (code == kDiskReadError && !Failure().empty()) RunErrorSaying(Failure(), kDiskReadError);
  return code;
}

bool ImageDrive::Below(const std::string& path, std::string* inside) const {
  if (path.compare(0, root_.size(), root_) != 0) return false;
  // The root must end at a separator: '/cd/a.iso' does not hold '/cd/a.iso2'. '/cd/a.iso/DOS'
  // gives '\DOS', and the root itself an empty text.
  if (path.size() > root_.size() && path[root_.size()] != '/') return false;
  inside->assign(path, root_.size());
  for (char& c : *inside) if (c == '/') c = '\\';
  return true;
}

int ImageDrive::List(const std::string& dir, std::vector<std::string>* names) {
  std::string inside;
  if (!Below(dir, &inside)) return ENOENT;
  std::vector<iso::Entry> entries;
  if (int code = Checked(Opened().List(inside, &entries))) return ErrnoOf(code);
  CountListing();
  // Cleared only after the listing succeeded, so a failure leaves the caller's list as it was.
  names->clear();
  for (iso::Entry& e : entries) names->push_back(std::move(e.name));
  return 0;
}

int ImageDrive::Stat(const std::string& path, NodeStatus* out) {
  std::string inside;
  if (!Below(path, &inside)) return ENOENT;
  iso::Entry e;
  CountStat();
  if (int code = Checked(Opened().Stat(inside, &e))) return ErrnoOf(code);
  *out = NodeStatus{};
  out->file.kind = e.isDirectory ? FileStatus::Kind::kDirectory : FileStatus::Kind::kRegular;
  out->file.writable = false;  // a CD is read-only
  out->file.size = e.size;
  out->file.hidden = e.hidden;
  out->file.packedTime = e.packedTime;
  // An image never changes while it is open: one identity per name keeps the name
  // index of each directory for the whole run.
  out->device = device_;
  out->inode = std::hash<std::string>{}(inside);
  return 0;
}

int ImageDrive::OpenRead(const std::string& path, int* fd, std::uint64_t* size) {
  std::string inside;
  if (!Below(path, &inside)) return ENOENT;
  std::unique_ptr<iso::File> file;
  if (int code = Checked(Opened().OpenRead(inside, &file))) return ErrnoOf(code);
  *size = file->Size();
  std::size_t slot = 0;
  while (slot < g_files.size() && g_files[slot].file) ++slot;
  // Checked before the table grows, so that base plus slot still fits an int. On refusal the file
  // just opened is released by its owner.
  if (slot >= static_cast<std::size_t>(INT32_MAX - kImageHandleBase)) return EMFILE;
  if (slot == g_files.size()) g_files.emplace_back();
  g_files[slot] = OpenFile{std::move(file), this};
  *fd = kImageHandleBase + static_cast<int>(slot);
  return 0;
}

// The letter counts only in the first call for a root; later calls get the existing drive.
ImageDrive& ImageDriveAt(const std::string& root, char letter) {
  auto& d = g_images[root];
  if (!d) d = std::make_unique<ImageDrive>(root, letter);
  return *d;
}

ImageDrive* ImageDriveFor(const std::string& path) {
  for (auto& [root, drive] : g_images) {
    if (path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/'))
      return drive.get();
  }
  return nullptr;
}

namespace {

// The methods of a file opened on an image: its handle less `kImageHandleBase` is its
// slot.
OpenFile* FileOf(int handle) {
  if (handle < kImageHandleBase) return nullptr;
  auto slot = static_cast<std::size_t>(handle - kImageHandleBase);
  if (slot >= g_files.size() || !g_files[slot].file) return nullptr;
  // The pointer holds only until the table grows or is cleared, so use it at once and do not store
  // it.
  return &g_files[slot];
}

long ReadImageFile(int handle, void* buffer, std::size_t n) {
  OpenFile* f = FileOf(handle);
  if (!f) return -EBADF;
  long got = f->file->Read(buffer, n);
  // The reader gives minus a program code: the sign is taken off for `Checked` and `ErrnoOf`, then
  // put back on the errno.
  if (got < 0) return -ErrnoOf(f->drive->Checked(static_cast<int>(-got)));
  return got;
}

int SeekImageFile(int handle, std::uint64_t offset) {
  OpenFile* f = FileOf(handle);
  if (!f) return EBADF;
  f->file->Seek(offset);
  return 0;
}

// Emptying the slot frees the file and the number; a second close gives EBADF unless the slot was
// reused.
int CloseImageFile(int handle) {
  OpenFile* f = FileOf(handle);
  if (!f) return EBADF;
  *f = OpenFile{};
  return 0;
}

}  // namespace

const FileMethods& ImageDrive::Files() const {
  static constexpr FileMethods kMethods{ReadImageFile, SeekImageFile, CloseImageFile};
  return kMethods;
}

// Files go first, as they point at the drives. References from `ImageDriveAt` end here too.
void CloseImageDrives() {
  g_files.clear();
  g_images.clear();
}

}  // namespace cw::host
