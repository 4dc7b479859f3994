// A drive whose root is a CD image file, read through iso_image.h: the second kind of
// drive of the host layer. Its paths are the image file's host path followed by the
// components spelt as on the image ('/srv/cds/hobbes.iso/OS2/FILES.BBS'), so that the
// layer's mapping of DOS paths, its name index and its find rules hold unchanged.
//
// The image is opened and each of its directories checked the first time the run reads
// them, so that an image mapped but never used costs nothing and cannot stop the run. A
// read that finds the image bad ends the run there, with the image's one failure line
// and code 100: a part of a CD silently missing would make wrong lists.
//
// A file opened on an image is no host descriptor: it gets a handle of its own, numbered
// from `kImageHandleBase` up, far above any descriptor the kernel gives, and is read,
// moved in and closed by the image's `FileMethods`, which the layer keeps with the open
// file. The images stay open for the run (a handle must not outlive its image), also
// when the layer forgets its other drives.
#pragma once

#include <memory>
#include <string>

#include "support/drive.h"
#include "support/iso_image.h"

namespace cw::host {

/// The first number of image file handles.
inline constexpr int kImageHandleBase = 1 << 30;

class ImageDrive : public Drive {
 public:
  /// `root` the image file's absolute, lexically normal host path, for drive `letter`;
  /// the image is opened on the first read.
  ImageDrive(std::string root, char letter);

  const std::string& Root() const override { return root_; }
  bool Writable() const override { return false; }
  /// The failure line ("D: is not a readable CD image: ..."), "" while the image has not
  /// been found bad (also while it has not been read).
  const std::string& Failure() const;

  /// Opens the image and reads its root directory, without ending the run when it is
  /// bad: gives the failure line, or "" when the image reads.
  const std::string& Probe();
  /// Ends the run when `code` says the image was found bad; else gives it.
  int Checked(int code);

  int List(const std::string& dir, std::vector<std::string>* names) override;
  int Stat(const std::string& path, NodeStatus* out) override;
  int StatName(const std::string& path, NodeStatus* out) override { return Stat(path, out); }
  int OpenRead(const std::string& path, int* fd, std::uint64_t* size) override;
  const FileMethods& Files() const override;
  int Create(const std::string&, int*) override { return EROFS; }
  int CreateNew(const std::string&, int*) override { return EROFS; }
  int Remove(const std::string&) override { return EROFS; }
  int Rename(const std::string&, const std::string&) override { return EROFS; }
  int MakeDirectory(const std::string&) override { return EROFS; }
  // The image resolves its own links and never leaves itself.
  bool Holds(const std::string&) override { return true; }
  bool HoldsDirectory(const std::string&) override { return true; }

 private:
  /// `path` below the root, "\"-separated; false when it is not on this drive.
  bool Below(const std::string& path, std::string* inside) const;
  /// The image, opened now if it was not; ends the run when it cannot be read.
  iso::Image& Opened();

  std::string root_;
  char letter_;
  std::uint64_t device_;  // the identity of the device of the image's files
  std::unique_ptr<iso::Image> image_;
  std::string failure_;
};

/// The image drive for the regular file at host path `root` (normal, absolute), the
/// image opened on first use for drive `letter`; later calls give the same drive.
ImageDrive& ImageDriveAt(const std::string& root, char letter);
/// The image drive whose root holds `path`, or null.
ImageDrive* ImageDriveFor(const std::string& path);

/// Closes every image handle and image (the tests' fresh start).
void CloseImageDrives();

}  // namespace cw::host
