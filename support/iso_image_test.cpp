// The CD-image reader on images made by xorriso from small trees, and on images spoilt
// byte by byte the way a bad burn or a hostile image is.
#include "support/iso_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "support/paths.h"
#include "support/runtime.h"
#include "testing/host_fixture.h"
#include "testing/temp_tree.h"

namespace cw::iso {
namespace {

using cwtest::TempTree;

/// Makes `image` from directory `tree` with `xorriso -as mkisofs` and these options.
void MakeImage(const std::string& options, const std::string& tree, const std::string& image) {
  std::string cmd = "xorriso -as mkisofs -quiet " + options + " -o '" + image + "' '" + tree + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "xorriso (Debian package xorriso) is needed: " << cmd;
}

void SetTime(const std::string& path, const char* utc) {
  std::string cmd = "touch -h -d '" + std::string(utc) + " UTC' '" + path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

std::string Bytes(const std::string& path) { return cwtest::ReadHostFile(path); }

void Store(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// The offset of the directory record whose name is `name` (a name of the primary tree).
std::size_t RecordOf(const std::string& image, const std::string& name) {
  std::size_t at = image.find(name);
  EXPECT_NE(at, std::string::npos) << name;
  return at == std::string::npos ? 0 : at - 33;  // the name follows a 33-byte header
}

void PutExtent(std::string& image, std::size_t record, std::uint32_t lsn) {
  for (int i = 0; i < 4; ++i) {
    image[record + 2 + i] = static_cast<char>((lsn >> (8 * i)) & 0xFF);   // little-endian half
    image[record + 9 - i] = static_cast<char>((lsn >> (8 * i)) & 0xFF);   // big-endian half
  }
}

std::uint32_t ExtentAt(const std::string& image, std::size_t record) {
  std::size_t at = record + 2;
  std::uint32_t lsn = 0;
  for (int i = 0; i < 4; ++i) lsn |= static_cast<std::uint32_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
  return lsn;
}

/// The extent of the root directory, from its record in the primary volume descriptor.
std::uint32_t RootExtent(const std::string& image) { return ExtentAt(image, 16 * 2048 + 156); }

std::string Read(Image& img, const std::string& path, std::size_t step = 4096) {
  std::unique_ptr<File> f;
  EXPECT_EQ(img.OpenRead(path, &f), 0) << path;
  if (!f) return "";
  std::string all;
  std::string buf(step, '\0');
  for (;;) {
    long n = f->Read(buf.data(), buf.size());
    EXPECT_GE(n, 0);
    if (n <= 0) break;
    all.append(buf.data(), static_cast<std::size_t>(n));
  }
  return all;
}

std::vector<std::string> Names(Image& img, const std::string& dir) {
  std::vector<Entry> entries;
  EXPECT_EQ(img.List(dir, &entries), 0) << dir;
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  return names;
}

std::unique_ptr<Image> OpenOk(const std::string& path) {
  std::string failure;
  auto img = Image::Open(path, 'D', &failure);
  EXPECT_TRUE(img) << failure;
  return img;
}

class IsoImageTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("TZ", "UTC"); tzset(); }
  TempTree tree_;
  cwtest::ScopedEnv env_;
};

TEST_F(IsoImageTest, LevelOneNamesLoseTheirVersionAndMatchInAnyCase) {
  tree_.Write("cd/README.TXT", "read me\r\n");
  tree_.Write("cd/NOEXT", "x");
  tree_.Write("cd/SUBDIR/FILES.BBS", "A.ZIP  An archive\r\n");
  SetTime(tree_.Path("cd/README.TXT"), "2001-02-03 04:05:06");
  MakeImage("-iso-level 1 --norock", tree_.Path("cd"), tree_.Path("l1.iso"));
  auto img = OpenOk(tree_.Path("l1.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "ISO 9660");
  EXPECT_EQ(Names(*img, ""), (std::vector<std::string>{"NOEXT", "README.TXT", "SUBDIR/"}));
  Entry e;
  ASSERT_EQ(img->Stat("readme.txt", &e), 0);
  EXPECT_EQ(e.name, "README.TXT");
  EXPECT_EQ(e.size, 9u);
  EXPECT_FALSE(e.isDirectory);
  EXPECT_EQ(e.packedTime, PackFileTime({2001, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Read(*img, "\\subdir\\files.bbs"), "A.ZIP  An archive\r\n");
  EXPECT_EQ(Read(*img, "SubDir/../SUBDIR/./Files.Bbs"), "A.ZIP  An archive\r\n");
  EXPECT_EQ(Read(*img, "..\\..\\README.TXT"), "read me\r\n");  // ".." stops at the root
}

TEST_F(IsoImageTest, CodesOfMissingNamesDirectoriesAndReadOnlyFiles) {
  tree_.Write("cd/DIR/A.TXT", "a");
  MakeImage("-iso-level 1 --norock", tree_.Path("cd"), tree_.Path("l1.iso"));
  auto img = OpenOk(tree_.Path("l1.iso"));
  ASSERT_TRUE(img);
  struct Case { const char* path; int stat; int open; int list; };
  const Case cases[] = {
      {"DIR\\A.TXT", 0, 0, kPathNotFound},
      {"DIR\\B.TXT", kFileNotFound, kFileNotFound, kPathNotFound},
      {"NODIR\\A.TXT", kPathNotFound, kPathNotFound, kPathNotFound},
      {"DIR\\A.TXT\\X", kPathNotFound, kPathNotFound, kPathNotFound},
      {"DIR", 0, kAccessDenied, 0},
      {"", 0, kAccessDenied, 0},
  };
  for (const auto& c : cases) {
    Entry e;
    std::unique_ptr<File> f;
    std::vector<Entry> list;
    EXPECT_EQ(img->Stat(c.path, &e), c.stat) << c.path;
    EXPECT_EQ(img->OpenRead(c.path, &f), c.open) << c.path;
    EXPECT_EQ(img->List(c.path, &list), c.list) << c.path;
  }
  EXPECT_EQ(img->Failure(), "");
}

TEST_F(IsoImageTest, RecordedOffsetAndHiddenBitAreKept) {
  tree_.Write("cd/A.TXT", "a");
  tree_.Write("cd/H.TXT", "h");
  SetTime(tree_.Path("cd/A.TXT"), "2001-02-03 04:05:06");
  MakeImage("-iso-level 1 --norock", tree_.Path("cd"), tree_.Path("l1.iso"));
  std::string bytes = Bytes(tree_.Path("l1.iso"));
  bytes[RecordOf(bytes, "A.TXT;1") + 18 + 6] = 4;            // recorded at UTC+01:00 (4 x 15 min)
  bytes[RecordOf(bytes, "H.TXT;1") + 25] |= 0x01;            // the existence ("hidden") bit
  Store(tree_.Path("l1.iso"), bytes);
  env_.Set("TZ", "EST5");
  tzset();
  auto img = OpenOk(tree_.Path("l1.iso"));
  ASSERT_TRUE(img);
  std::vector<Entry> list;
  ASSERT_EQ(img->List("", &list), 0);
  ASSERT_EQ(list.size(), 2u);
  // 04:05:06 at UTC+1 is 03:05:06 UTC, 22:05:06 the day before at UTC-5.
  EXPECT_EQ(list[0].packedTime, PackFileTime({2001, 2, 2, 22, 5, 6}));
  EXPECT_FALSE(list[0].hidden);
  EXPECT_TRUE(list[1].hidden);
}

TEST_F(IsoImageTest, RockRidgeNamesComeFirstAndLinksStayInside) {
  tree_.Write("cd/Read Me First.Long.txt", "long\n");
  tree_.Write("cd/Alpha", "mixed");
  tree_.Write("cd/ALPHA", "upper");
  tree_.Write("cd/Docs/Guide.txt", "guide");
  auto link = [&](const char* target, const char* name) {
    std::filesystem::create_symlink(target, tree_.Path(std::string("cd/") + name));
  };
  link("Docs/Guide.txt", "inside");
  link("../Alpha", "Docs/up");
  link("Docs", "docs-link");
  link("/etc/passwd", "absolute");
  link("../../etc/passwd", "Docs/climbs");
  link("loop2", "loop1");
  link("loop1", "loop2");
  link("nothing", "dangling");
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("rj.iso"));
  auto img = OpenOk(tree_.Path("rj.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "Rock Ridge");
  EXPECT_EQ(Names(*img, ""), (std::vector<std::string>{"ALPHA", "Alpha", "Docs/", "Read Me First.Long.txt",
                                                       "docs-link/", "inside"}));
  EXPECT_EQ(Names(*img, "Docs"), (std::vector<std::string>{"Guide.txt", "up"}));
  EXPECT_EQ(Read(*img, "Alpha"), "mixed");       // the exact name
  EXPECT_EQ(Read(*img, "alpha"), "upper");       // else the first in byte order
  EXPECT_EQ(Read(*img, "READ ME FIRST.LONG.TXT"), "long\n");
  EXPECT_EQ(Read(*img, "inside"), "guide");
  EXPECT_EQ(Read(*img, "DOCS-LINK\\guide.txt"), "guide");
  EXPECT_EQ(Read(*img, "docs\\up"), "mixed");
  Entry e;
  for (const char* absent : {"absolute", "Docs\\climbs", "loop1", "dangling"}) {
    EXPECT_EQ(img->Stat(absent, &e), kFileNotFound) << absent;
  }
  EXPECT_EQ(img->Stat("loop1\\x", &e), kPathNotFound);
  ASSERT_EQ(img->Stat("inside", &e), 0);
  EXPECT_EQ(e.name, "inside");
  EXPECT_EQ(e.size, 5u);
}

TEST_F(IsoImageTest, NamesLookedUpInTurnGiveWhatAFreshLookUpGives) {
  // A run looks up the files of one directory one after the other, and the image keeps
  // that directory at hand: whatever came before, each answer is the one an image opened
  // for that lookup alone gives.
  tree_.Write("cd/Alpha", "alpha");
  tree_.Write("cd/Docs/Guide.txt", "guide");
  tree_.Write("cd/Docs/GUIDE.TXT", "upper");
  tree_.Write("cd/Docs/Sub/deep.txt", "deep");
  std::filesystem::create_symlink("../Alpha", tree_.Path("cd/Docs/up"));
  std::filesystem::create_symlink("Sub", tree_.Path("cd/Docs/sublink"));
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("rj.iso"));
  auto warm = OpenOk(tree_.Path("rj.iso"));
  ASSERT_TRUE(warm);
  const char* const paths[] = {
      "Docs\\Guide.txt", "Docs\\guide.txt", "Docs\\GUIDE.TXT", "Docs\\up", "Docs\\missing",
      "Docs\\.\\Guide.txt", "\\Docs\\Guide.txt", "Docs/Guide.txt", "Docs\\..\\Alpha", "docs\\Guide.txt",
      "Docs\\Guide.txt\\x", "Docs\\", "Docs\\Sub", "Docs\\sublink\\deep.txt", "Docs\\sublink\\none",
      "Docs\\Sub\\deep.txt", "Docs\\Sub\\..\\up", "Docs\\\\Guide.txt", "Docs\\Guide.txt"};
  for (const char* path : paths) {
    auto fresh = OpenOk(tree_.Path("rj.iso"));
    ASSERT_TRUE(fresh);
    Entry a, b;
    int code = warm->Stat(path, &a);
    ASSERT_EQ(code, fresh->Stat(path, &b)) << path;
    if (code != 0) continue;
    EXPECT_EQ(a.name, b.name) << path;
    EXPECT_EQ(a.isDirectory, b.isDirectory) << path;
    EXPECT_EQ(a.size, b.size) << path;
    if (!a.isDirectory) {
      EXPECT_EQ(Read(*warm, path), Read(*fresh, path)) << path;
    }
  }
}

TEST_F(IsoImageTest, JolietNamesWithoutRockRidge) {
  tree_.Write("cd/A Rather Long Mixed Name.Text", "j");
  MakeImage("-J --norock", tree_.Path("cd"), tree_.Path("j.iso"));
  auto img = OpenOk(tree_.Path("j.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "Joliet");
  EXPECT_EQ(Names(*img, "\\"), (std::vector<std::string>{"A Rather Long Mixed Name.Text"}));
  EXPECT_EQ(Read(*img, "a rather long mixed name.text"), "j");
}

TEST_F(IsoImageTest, RawSectorImageOfAMode1Track) {
  tree_.Write("cd/Sub/Files.bbs", std::string(3000, 'f'));
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("cd.iso"));
  // The same sectors as a BIN of MODE1/2352: sync, header, the 2048 bytes, EDC/ECC.
  const std::string iso = Bytes(tree_.Path("cd.iso"));
  std::string bin;
  for (std::size_t i = 0; i < iso.size() / 2048; ++i) {
    std::size_t a = i + 150;
    auto bcd = [](std::size_t x) { return static_cast<char>((x / 10) * 16 + x % 10); };
    bin += '\0' + std::string(10, '\xff') + '\0';
    bin += {bcd(a / 4500), bcd(a / 75 % 60), bcd(a % 75), '\1'};
    bin += iso.substr(i * 2048, 2048) + std::string(288, '\0');
  }
  Store(tree_.Path("cd.bin"), bin);
  auto img = OpenOk(tree_.Path("cd.bin"));
  ASSERT_TRUE(img);
  EXPECT_EQ(Names(*img, "sub"), (std::vector<std::string>{"Files.bbs"}));
  EXPECT_EQ(Read(*img, "SUB\\FILES.BBS"), std::string(3000, 'f'));
}

TEST_F(IsoImageTest, DeepTreeReadsEachDirectoryOnceAndLargeFilesBySectors) {
  std::string deep = "cd";
  for (int i = 0; i < 30; ++i) deep += "/Level" + std::to_string(i);
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('A' + i % 23);
  tree_.Write(deep + "/Big.bin", big);
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("deep.iso"));
  auto img = OpenOk(tree_.Path("deep.iso"));
  ASSERT_TRUE(img);
  std::string path = deep.substr(3) + "/BIG.BIN";
  std::uint64_t before = img->DirectoryReadCount();
  EXPECT_EQ(Read(*img, path, 1000), big);     // steps that do not meet the sectors
  EXPECT_EQ(Read(*img, path, 70000), big);
  Entry e;
  EXPECT_EQ(img->Stat(path, &e), 0);
  EXPECT_EQ(e.size, big.size());
  EXPECT_EQ(img->DirectoryReadCount() - before, 30u);  // below the root, each level once

  // A seek moves the reading position, inside the sectors read ahead and beyond them.
  std::unique_ptr<File> f;
  ASSERT_EQ(img->OpenRead(path, &f), 0);
  char buf[10];
  for (std::uint64_t at : {250000u, 7u, 7u + 2048u * 32u, 299995u, 0u}) {
    f->Seek(at);
    long want = static_cast<long>(std::min<std::uint64_t>(sizeof buf, big.size() - at));
    ASSERT_EQ(f->Read(buf, sizeof buf), want) << at;
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(want)), big.substr(at, sizeof buf)) << at;
  }
  f->Seek(big.size() + 5);
  EXPECT_EQ(f->Read(buf, sizeof buf), 0);
}

TEST_F(IsoImageTest, BadImagesGiveOneClearFailure) {
  tree_.Write("cd/SUBDIR/A.TXT", "a");
  tree_.Write("cd/B.TXT", std::string(5000, 'b'));
  MakeImage("-iso-level 1 --norock", tree_.Path("cd"), tree_.Path("good.iso"));
  const std::string good = Bytes(tree_.Path("good.iso"));
  struct Case { const char* what; std::string bytes; const char* touch; const char* why; };
  std::vector<Case> cases;
  cases.push_back({"empty", "", "", "too short"});
  cases.push_back({"garbage", std::string(200000, '\x5a'), "", "no ISO 9660 volume descriptor"});
  cases.push_back({"cut in the descriptors", good.substr(0, 16 * 2048 + 100), "", "too short"});
  cases.push_back({"cut in a file", good.substr(0, ExtentAt(good, RecordOf(good, "B.TXT;1")) * 2048 + 100), "B.TXT", "B.TXT points past the end"});
  {
    std::string b = good;
    PutExtent(b, RecordOf(b, "B.TXT;1"), 0x7FFFFFF0u);
    cases.push_back({"extent past the end", b, "B.TXT", "B.TXT points past the end"});
  }
  {
    std::string b = good;
    PutExtent(b, RecordOf(b, "SUBDIR"), RootExtent(b));
    cases.push_back({"directory holding its parent", b, "SUBDIR\\A.TXT", "holds itself (a loop)"});
  }
  {
    std::string b = good;
    b[RecordOf(b, "A.TXT;1") + 33] = '/';
    cases.push_back({"name with a separator", b, "SUBDIR\\A.TXT", "cannot be decoded"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Store(tree_.Path("bad.iso"), c.bytes);
    std::string failure;
    auto img = Image::Open(tree_.Path("bad.iso"), 'D', &failure);
    if (img) {
      std::unique_ptr<File> f;
      int code = img->OpenRead(c.touch, &f);
      if (code == 0) {
        char buf[8192];
        long n = f->Read(buf, sizeof buf);
        code = n < 0 ? static_cast<int>(-n) : 0;
      }
      EXPECT_EQ(code, kDiskReadError);
      failure = img->Failure();
    }
    EXPECT_EQ(failure.rfind("D: is not a readable CD image: ", 0), 0u) << failure;
    EXPECT_NE(failure.find(c.why), std::string::npos) << failure;
    EXPECT_GT(failure.size(), std::strlen("D: is not a readable CD image: "));
  }
}

}  // namespace
}  // namespace cw::iso
