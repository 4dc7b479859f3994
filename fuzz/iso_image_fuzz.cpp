// The CD-image reader over arbitrary image bytes: its decoder of directory records,
// Joliet names and Rock Ridge entries (continuation areas, relocations, links, files of
// several extents) meets spoilt extents, sizes, names and loops, and checks them before
// any read.
//
// Input: the bytes of an image file (the seeds are small images made by xorriso, and
// images written byte by byte as the reader's tests craft them, plain and as BIN). The
// first byte, in the system area the reader never looks at, picks a cache of one
// directory, so that directories are also dropped and read again.
//
// Properties: opening gives an image or one failure line "D: is not a readable CD
// image: ..."; every operation gives one of its documented codes, and 100 only with that
// line; every listed entry can be looked up under its name and gives the same entry; a
// directory listed again gives the same entries; a listed file reads to exactly its
// size; nothing runs without end.
#include <cstdint>
#include <string>
#include <vector>

#include "support/iso_image.h"
#include "support/runtime.h"
#include "testing/fuzz_support.h"

namespace {

constexpr const char* kPrefix = "D: is not a readable CD image: ";

bool HasFailureLine(const std::string& failure) {
  return failure.rfind(kPrefix, 0) == 0 && failure.size() > std::string(kPrefix).size();
}

void CheckCode(const cw::iso::Image& img, int code, std::initializer_list<int> allowed) {
  bool ok = false;
  for (int c : allowed) ok = ok || c == code;
  CWFUZZ_CHECK(ok, "a code the operation does not give");
  if (code == cw::kDiskReadError) CWFUZZ_CHECK(HasFailureLine(img.Failure()), "code 100 without the failure line");
}

/// Lists `dir` and checks each entry, going `depth` levels further down.
void Visit(cw::iso::Image& img, const std::string& dir, int depth, int* budget) {
  std::vector<cw::iso::Entry> entries;
  int code = img.List(dir, &entries);
  CheckCode(img, code, {0, cw::kPathNotFound, cw::kDiskReadError});
  if (code == 0) {
    std::vector<cw::iso::Entry> again;
    int second = img.List(dir, &again);
    CheckCode(img, second, {0, cw::kDiskReadError});
    bool same = second != 0 || again.size() == entries.size();
    for (std::size_t i = 0; same && second == 0 && i < again.size(); ++i)
      same = again[i].name == entries[i].name && again[i].size == entries[i].size &&
             again[i].isDirectory == entries[i].isDirectory && again[i].hidden == entries[i].hidden;
    CWFUZZ_CHECK(same, "a directory listed again gives other entries");
  }
  for (const auto& e : entries) {
    if (--*budget < 0) return;
    std::string path = dir + "\\" + e.name;
    cw::iso::Entry again;
    int stat = img.Stat(path, &again);
    CheckCode(img, stat, {0, cw::kFileNotFound, cw::kPathNotFound, cw::kDiskReadError});
    if (stat != 0) continue;  // a name no path can reach (a backslash in it), or a later failure
    CWFUZZ_CHECK(again.isDirectory == e.isDirectory && again.size == e.size, "a listed entry looked up differs");
    if (e.isDirectory) {
      if (depth > 0) Visit(img, path, depth - 1, budget);
      continue;
    }
    std::unique_ptr<cw::iso::File> f;
    int open = img.OpenRead(path, &f);
    CheckCode(img, open, {0, cw::kDiskReadError});
    if (open != 0) continue;
    std::uint64_t total = 0;
    char buf[5000];
    for (;;) {
      long n = f->Read(buf, sizeof buf);
      if (n < 0) {
        CheckCode(img, static_cast<int>(-n), {cw::kDiskReadError});
        break;
      }
      if (n == 0) {
        CWFUZZ_CHECK(total == e.size, "a file read to another length than its size");
        break;
      }
      total += static_cast<std::uint64_t>(n);
      CWFUZZ_CHECK(total <= e.size, "a file read past its size");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = cwfuzz::ScratchPath("image.iso");
  cwfuzz::WriteBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
  std::string failure;
  auto img = cw::iso::Image::Open(path, 'D', &failure);
  if (!img) {
    CWFUZZ_CHECK(HasFailureLine(failure), "an image refused without the failure line");
    return 0;
  }
  if (size > 0 && (data[0] & 1)) img->SetCacheBudget(1);
  int budget = 2000;
  Visit(*img, "", 6, &budget);
  return 0;
}
