// The CD-image reader on images made by xorriso from small trees, and on images spoilt
// byte by byte the way a bad burn or a hostile image is.
#include "support/iso_image.h"

#include <cdio/iso9660.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <cstring>
#include <fstream>

#include "support/paths.h"
#include "support/runtime.h"
#include "testing/bin_image.h"
#include "testing/host_fixture.h"
#include "testing/temp_tree.h"

namespace cw::iso {
namespace {

using cwtest::TempTree;

/// Makes `image` from directory `tree` with `xorriso -as mkisofs` and these options.
void MakeImage(const std::string& options, const std::string& tree, const std::string& image) {
  // Both paths go in single quotes so that spaces in them reach xorriso unbroken. Its output is
  // thrown away, so the exit status is what tells failure and the message repeats the command to
  // run by hand. A fatal assertion returns from this helper alone: the calling test goes on and
  // stops at its own check of the opened image.
  std::string cmd = "xorriso -as mkisofs -quiet " + options + " -o '" + image + "' '" + tree + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << "xorriso (Debian package xorriso) is needed: " << cmd;
}

// The time is given as UTC so that the stamp does not depend on the zone the test has set, and -h
// stamps a symbolic link itself instead of its target.
void SetTime(const std::string& path, const char* utc) {
  std::string cmd = "touch -h -d '" + std::string(utc) + " UTC' '" + path + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

std::string Bytes(const std::string& path) { return cwtest::ReadHostFile(path); }

// The temporary stream is flushed and closed at the end of the statement, so an image opened right
// after this call sees the whole file. An older file of that path is replaced, which lets a test
// spoil an image in place.
void Store(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// The offset of the directory record whose name is `name` (a name of the primary tree).
std::size_t RecordOf(const std::string& image, const std::string& name) {
  // The first occurrence is taken, so `name` must not turn up earlier in the image than in its
  // record; giving a file's version too ("A.TXT;1") makes that less likely. When nothing is found
  // the test is marked failed but runs on, and the 0 returned keeps the later patches inside the
  // string instead of wrapping below zero.
  std::size_t at = image.find(name);
  EXPECT_NE(at, std::string::npos) << name;
  return at == std::string::npos ? 0 : at - 33;  // the name follows a 33-byte header
}

// Both halves are written because the reader refuses a field whose two byte orders disagree, and
// the tests using this want another fault to be met. For 0x7FFFFFF0, bytes 2 to 5 become F0 FF FF
// 7F and bytes 6 to 9 become 7F FF FF F0.
void PutExtent(std::string& image, std::size_t record, std::uint32_t lsn) {
  for (int i = 0; i < 4; ++i) {
    image[record + 2 + i] = static_cast<char>((lsn >> (8 * i)) & 0xFF);   // little-endian half
    image[record + 9 - i] = static_cast<char>((lsn >> (8 * i)) & 0xFF);   // big-endian half
  }
}

// Takes the little-endian half of the field, bytes 2 to 5. Going through unsigned char matters
// where char is signed: a byte of 0xF0 would otherwise widen to 0xFFFFFFF0 and set the upper bits
// of the result.
std::uint32_t ExtentAt(const std::string& image, std::size_t record) {
  std::size_t at = record + 2;
  std::uint32_t lsn = 0;
  for (int i = 0; i < 4; ++i) lsn |= static_cast<std::uint32_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
  return lsn;
}

/// The extent of the root directory, from its record in the primary volume descriptor.
std::uint32_t RootExtent(const std::string& image) { return ExtentAt(image, 16 * 2048 + 156); }

// Reads a whole file in calls of `step` bytes, so a test can choose steps that fall across sector
// borders. A file that does not open marks the test failed and gives "", which the caller's
// comparison then shows as well.
std::string Read(Image& img, const std::string& path, std::size_t step = 4096) {
  std::unique_ptr<File> f;
  EXPECT_EQ(img.OpenRead(path, &f), 0) << path;
  if (!f) return "";
  std::string all;
  std::string buf(step, '\0');
  for (;;) {
    long n = f->Read(buf.data(), buf.size());
    EXPECT_GE(n, 0);
    // The check above is not fatal, so a negative code has to end the loop here too; without that
    // a read that keeps failing would go on for ever.
    if (n <= 0) break;
    all.append(buf.data(), static_cast<std::size_t>(n));
  }
  return all;
}

// Directories are marked with a trailing "/", so one comparison covers names and kinds. The order
// of `List` is kept, which makes the same comparison check the byte order as well.
std::vector<std::string> Names(Image& img, const std::string& dir) {
  std::vector<Entry> entries;
  EXPECT_EQ(img.List(dir, &entries), 0) << dir;
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.isDirectory ? "/" : ""));
  return names;
}

// A function that returns a value cannot use a fatal assertion, so a failed open is recorded with
// its reason and null is returned. Callers have to assert the pointer before they use it.
std::unique_ptr<Image> OpenOk(const std::string& path) {
  std::string failure;
  auto img = Image::Open(path, 'D', &failure);
  EXPECT_TRUE(img) << failure;
  return img;
}

class IsoImageTest : public ::testing::Test {
 protected:
  // Recorded dates are given in local time, so the zone is fixed before an image is opened. The C
  // library keeps the zone it has parsed, hence tzset() after the variable changes; a test that
  // sets another zone has to do the same.
  void SetUp() override { env_.Set("TZ", "UTC"); tzset(); }
  TempTree tree_;
  cwtest::ScopedEnv env_;
};

TEST_F(IsoImageTest, LevelOneNamesLoseTheirVersionAndMatchInAnyCase) {
  tree_.Write("cd/README.TXT", "read me\r\n");
  tree_.Write("cd/NOEXT", "x");
  tree_.Write("cd/SUBDIR/FILES.BBS", "A.ZIP  An archive\r\n");
  SetTime(tree_.Path("cd/README.TXT"), "2001-02-03 04:05:06");
  // Without Rock Ridge and Joliet the reader is left with the primary names, which the check of
  // NameKind confirms before the names themselves are compared.
  MakeImage("-iso-level 1 --norock", tree_.Path("cd"), tree_.Path("l1.iso"));
  auto img = OpenOk(tree_.Path("l1.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "ISO 9660");
  // A primary name without extension is recorded with a dot and a version, as "NOEXT.;1", so two
  // endings have to go before it equals "NOEXT".
  EXPECT_EQ(Names(*img, ""), (std::vector<std::string>{"NOEXT", "README.TXT", "SUBDIR/"}));
  Entry e;
  ASSERT_EQ(img->Stat("readme.txt", &e), 0);
  EXPECT_EQ(e.name, "README.TXT");
  EXPECT_EQ(e.size, 9u);
  EXPECT_FALSE(e.isDirectory);
  EXPECT_EQ(e.packedTime, PackFileTime({2001, 2, 3, 4, 5, 6}));
  // The rest of the path is in another case than on the image at both levels, so the match without
  // case is exercised for a directory as well as for a file.
  EXPECT_EQ(Read(*img, "\\subdir\\files.bbs"), "A.ZIP  An archive\r\n");
  EXPECT_EQ(Read(*img, "SubDir/../SUBDIR/./Files.Bbs"), "A.ZIP  An archive\r\n");
  EXPECT_EQ(Read(*img, "..\\..\\README.TXT"), "read me\r\n");  // ".." stops at the root
}

TEST_F(IsoImageTest, CodesOfMissingNamesDirectoriesAndReadOnlyFiles) {
  tree_.Write("cd/DIR/A.TXT", "a");
  MakeImage("-iso-level 1 --norock", tree_.Path("cd"), tree_.Path("l1.iso"));
  auto img = OpenOk(tree_.Path("l1.iso"));
  ASSERT_TRUE(img);
  // The expected codes stand in the order Stat, OpenRead, List. A missing last name is 2 for the
  // first two but 3 for List, which needs a directory there; a plain file given to List is 3 for
  // the same reason, and a directory given to OpenRead is 5.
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
  // A path that is not there is an ordinary answer and says nothing bad about the image, so after
  // these lookups no failure line may have been set.
  EXPECT_EQ(img->Failure(), "");
}

TEST_F(IsoImageTest, RecordedOffsetAndHiddenBitAreKept) {
  tree_.Write("cd/A.TXT", "a");
  tree_.Write("cd/H.TXT", "h");
  SetTime(tree_.Path("cd/A.TXT"), "2001-02-03 04:05:06");
  MakeImage("-iso-level 1 --norock", tree_.Path("cd"), tree_.Path("l1.iso"));
  std::string bytes = Bytes(tree_.Path("l1.iso"));
  // The recorded date is 7 bytes from byte 18 of the record, and its last byte is the offset from
  // UTC in quarter hours. The six bytes before it stay as they are, so the same clock reading now
  // means a moment one hour earlier.
  bytes[RecordOf(bytes, "A.TXT;1") + 18 + 6] = 4;            // recorded at UTC+01:00 (4 x 15 min)
  // Byte 25 holds the record's flags. The bit is or-ed in so that the others keep their values.
  bytes[RecordOf(bytes, "H.TXT;1") + 25] |= 0x01;            // the existence ("hidden") bit
  Store(tree_.Path("l1.iso"), bytes);
  // The zone has to be set before the directory is decoded, since dates are converted to local
  // time there. EST5 names no summer time, so the shift is five hours on whatever date is
  // recorded.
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
  // The target is stored as text and need not exist, which is what lets the dangling and looping
  // links be made. A relative target is taken from the directory the link stands in, not from the
  // root.
  auto link = [&](const char* target, const char* name) {
    std::filesystem::create_symlink(target, tree_.Path(std::string("cd/") + name));
  };
  link("Docs/Guide.txt", "inside");
  link("../Alpha", "Docs/up");
  link("Docs", "docs-link");
  link("/etc/passwd", "absolute");
  // From Docs the first ".." reaches the root and the second would climb above it. In a path the
  // caller gives, such a ".." stops at the root; in a link it makes the link absent.
  link("../../etc/passwd", "Docs/climbs");
  link("loop2", "loop1");
  link("loop1", "loop2");
  link("nothing", "dangling");
  // The image carries both sets of names, so the checks below also prove that Rock Ridge is
  // preferred to Joliet.
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("rj.iso"));
  auto img = OpenOk(tree_.Path("rj.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "Rock Ridge");
  // Capitals sort before small letters in byte order, which puts "ALPHA" first and "docs-link"
  // after "Read Me First.Long.txt". The link to a directory is listed as a directory, and the four
  // root links that are absolute, loop or dangle do not appear at all.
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
  // The same unusable link gives 2 as the last name of a path and 3 on the way to another name,
  // just as a missing name does.
  EXPECT_EQ(img->Stat("loop1\\x", &e), kPathNotFound);
  ASSERT_EQ(img->Stat("inside", &e), 0);
  // A link shows under its own name but with the kind and size of what it leads to: "guide" is 5
  // bytes.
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
  // This one image answers the whole series, so whatever it keeps between lookups is in play;
  // `fresh` below is opened anew for each path and has nothing kept.
  auto warm = OpenOk(tree_.Path("rj.iso"));
  ASSERT_TRUE(warm);
  // The order is part of the test. Lookups that succeed, miss, pass through a link or spell the
  // parent differently ("docs", "\\Docs", "Docs\\.") follow one another, so a directory kept under
  // the wrong spelling would answer for the next path. The first path comes back at the end, after
  // the others had their chance to disturb it.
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
    // When both fail with the same code there is no entry to compare.
    if (code != 0) continue;
    EXPECT_EQ(a.name, b.name) << path;
    EXPECT_EQ(a.isDirectory, b.isDirectory) << path;
    EXPECT_EQ(a.size, b.size) << path;
    if (!a.isDirectory) {
      EXPECT_EQ(Read(*warm, path), Read(*fresh, path)) << path;
    }
  }
}

// The long name with spaces and mixed case would not survive as a primary level 1 name, so reading
// it back whole shows that the Joliet tree is in use, along with its lookup without case.
TEST_F(IsoImageTest, JolietNamesWithoutRockRidge) {
  tree_.Write("cd/A Rather Long Mixed Name.Text", "j");
  // The names on disk are UTF-8 whatever the test's locale: in the C locale xorriso would
  // take them for ASCII and write underscores.
  MakeImage("-input-charset utf-8 -J --norock", tree_.Path("cd"), tree_.Path("j.iso"));
  auto img = OpenOk(tree_.Path("j.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "Joliet");
  EXPECT_EQ(Names(*img, "\\"), (std::vector<std::string>{"A Rather Long Mixed Name.Text"}));
  EXPECT_EQ(Read(*img, "a rather long mixed name.text"), "j");
}

TEST_F(IsoImageTest, RawSectorImageOfAMode1Track) {
  // 3000 bytes take two sectors, 2048 and 952 bytes. In the raw image the bytes around each
  // sector's data lie between them, so a read that took the file as one run of bytes would bring
  // those in.
  tree_.Write("cd/Sub/Files.bbs", std::string(3000, 'f'));
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("cd.iso"));
  Store(tree_.Path("cd.bin"), cwtest::AsBin(Bytes(tree_.Path("cd.iso"))));
  auto img = OpenOk(tree_.Path("cd.bin"));
  ASSERT_TRUE(img);
  EXPECT_EQ(Names(*img, "sub"), (std::vector<std::string>{"Files.bbs"}));
  EXPECT_EQ(Read(*img, "SUB\\FILES.BBS"), std::string(3000, 'f'));
}

TEST_F(IsoImageTest, DeepTreeReadsEachDirectoryOnceAndLargeFilesBySectors) {
  std::string deep = "cd";
  for (int i = 0; i < 30; ++i) deep += "/Level" + std::to_string(i);
  std::string big;
  // The pattern repeats after 23 letters, and 2048 is 89 x 23 + 1, so each sector starts one
  // letter further than the one before it. A sector read twice, skipped or swapped with its
  // neighbour therefore changes the result.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('A' + i % 23);
  tree_.Write(deep + "/Big.bin", big);
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("deep.iso"));
  auto img = OpenOk(tree_.Path("deep.iso"));
  ASSERT_TRUE(img);
  // The leading "cd/" is dropped because that directory becomes the image's root. The last name is
  // in capitals while the tree has "Big.bin", so the match without case is used at the bottom of
  // the tree as well.
  std::string path = deep.substr(3) + "/BIG.BIN";
  std::uint64_t before = img->DirectoryReadCount();
  EXPECT_EQ(Read(*img, path, 1000), big);     // steps that do not meet the sectors
  // 70000 bytes are 34 sectors and 368 bytes, so a single call spans many sectors and still ends
  // inside one.
  EXPECT_EQ(Read(*img, path, 70000), big);
  Entry e;
  EXPECT_EQ(img->Stat(path, &e), 0);
  EXPECT_EQ(e.size, big.size());
  EXPECT_EQ(img->DirectoryReadCount() - before, 31u);  // the root and each level below, once

  // A seek moves the reading position, inside the sectors read ahead and beyond them.
  std::unique_ptr<File> f;
  ASSERT_EQ(img->OpenRead(path, &f), 0);
  char buf[10];
  // The positions go forward, back to the start, 32 sectors on, to five bytes before the end and
  // back again. Together they make the reader drop, reuse and refill the sectors it holds.
  for (std::uint64_t at : {250000u, 7u, 7u + 2048u * 32u, 299995u, 0u}) {
    f->Seek(at);
    // At 299995 only 5 of the 300000 bytes are left, so a read of 10 gives 5 and the comparison is
    // cut to the same length.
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
  // `touch` is the path whose reading has to meet the fault and `why` a part of the failure line.
  // Both may be read at different stages: the first three images are bad before a path matters, so
  // their `touch` is empty.
  struct Case { const char* what; std::string bytes; const char* touch; const char* why; };
  std::vector<Case> cases;
  cases.push_back({"empty", "", "", "too short"});
  // 200000 bytes reach well past sector 16, where the volume descriptors start, so the length is
  // enough and the contents are what is refused.
  cases.push_back({"garbage", std::string(200000, '\x5a'), "", "no ISO 9660 volume descriptor"});
  cases.push_back({"cut in the descriptors", good.substr(0, 16 * 2048 + 100), "", "too short"});
  // The image ends 100 bytes into the file's first sector, while 5000 bytes need three. The
  // directory itself is whole, so the fault belongs to this file and the line names it.
  cases.push_back({"cut in a file", good.substr(0, ExtentAt(good, RecordOf(good, "B.TXT;1")) * 2048 + 100), "B.TXT", "B.TXT points past the end"});
  {
    std::string b = good;
    PutExtent(b, RecordOf(b, "B.TXT;1"), 0x7FFFFFF0u);
    cases.push_back({"extent past the end", b, "B.TXT", "B.TXT points past the end"});
  }
  {
    std::string b = good;
    // SUBDIR now leads back to the root, so going into it to look for A.TXT enters a directory
    // that is already on the way there.
    PutExtent(b, RecordOf(b, "SUBDIR"), RootExtent(b));
    cases.push_back({"directory holding its parent", b, "SUBDIR\\A.TXT", "holds itself (a loop)"});
  }
  {
    std::string b = good;
    // The name starts 33 bytes into the record. With "/" as its first byte it could not be told
    // from a path of two components, so the reader does not accept it.
    b[RecordOf(b, "A.TXT;1") + 33] = '/';
    cases.push_back({"name with a separator", b, "SUBDIR\\A.TXT", "cannot be decoded"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Store(tree_.Path("bad.iso"), c.bytes);
    std::string failure;
    auto img = Image::Open(tree_.Path("bad.iso"), 'D', &failure);
    // A fault may show when the image is opened, when the file is opened or at the first read. In
    // the first case Open has filled `failure`; in the others the code is collected here and the
    // line is taken from the image. Read gives the code negated, hence the change of sign.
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
    // Searching backwards from position 0 can match at the very start alone, so this tests that
    // the line begins with the prefix.
    EXPECT_EQ(failure.rfind("D: is not a readable CD image: ", 0), 0u) << failure;
    EXPECT_NE(failure.find(c.why), std::string::npos) << failure;
    EXPECT_GT(failure.size(), std::strlen("D: is not a readable CD image: "));
  }
}


// ---------------------------------------------------------------------------------------
// Images written byte by byte: a primary volume descriptor, and directories whose records
// (and Rock Ridge entries) a test lays out as it likes.

std::string Both32(std::uint32_t v) {
  // The first four bytes hold the number little-endian and the last four big-endian. For 2048
  // (0x800) that gives 00 08 00 00 00 00 08 00.
  std::string r(8, '\0');
  for (int i = 0; i < 4; ++i) {
    r[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    r[static_cast<std::size_t>(7 - i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
  }
  return r;
}

// The same for 16 bits: 2048 becomes 00 08 08 00. The braces build the string from four
// characters, so zero bytes among them are kept.
std::string Both16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8), static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

constexpr std::uint8_t kDir = 0x02;

/// One directory record: its identifier, extent, size, flags and system-use bytes.
std::string DirRecord(std::string_view id, std::uint32_t lsn, std::uint32_t size, std::uint8_t flags,
                      std::string_view su = "") {
  // The header is 33 bytes, so an identifier of even length gets a zero byte after it to bring the
  // system-use bytes to an even offset: "DEEP" ends at 37 and they start at 38, while "F.TXT;1"
  // ends at 40 and needs none. The length in byte 0 is set after everything is appended and is a
  // single byte, so a record made here must not exceed 255.
  std::string r(33, '\0');
  r += id;
  if (id.size() % 2 == 0) r += '\0';
  r += su;
  r[0] = static_cast<char>(r.size());
  r.replace(2, 8, Both32(lsn));
  r.replace(10, 8, Both32(size));
  // The year counts from 1900, so this is 15 June 1996, 12:34:56, with no offset from UTC.
  const char date[7] = {96, 6, 15, 12, 34, 56, 0};
  r.replace(18, 7, date, 7);
  r[25] = static_cast<char>(flags);
  r.replace(28, 4, Both16(1));
  r[32] = static_cast<char>(id.size());
  return r;
}

// Rock Ridge entries.
std::string Entry4(const char* sig, std::string body) {
  // The length byte covers the four bytes of signature, length and version as well as the body, so
  // NM("f.txt"), with its flag byte, says 10. Cases that need a wrong length write the entry out
  // by hand instead.
  return std::string(sig, 2) + static_cast<char>(body.size() + 4) + '\1' + body;
}
// The explicit count of 3 keeps the final zero, which a plain C string would lose. That zero is
// the number of bytes to skip before each system-use area, so these images use none.
std::string SP() { return Entry4("SP", std::string("\xBE\xEF\0", 3)); }
// Flag 1 says that the name goes on in a further NM entry, which lets a test build a name longer
// than one entry holds.
std::string NM(std::string_view name, std::uint8_t flags = 0) { return Entry4("NM", static_cast<char>(flags) + std::string(name)); }
// Points to where the record's entries continue: a sector, an offset in it and a byte count. The
// entry itself is 4 + 24 = 28 bytes, a number the loop case below depends on.
std::string CE(std::uint32_t lsn, std::uint32_t offset, std::uint32_t size) {
  return Entry4("CE", Both32(lsn) + Both32(offset) + Both32(size));
}
// Mode, link count, user and group. The mode's file type is what the link records below rely on:
// 0120777 is a symbolic link.
std::string PX(std::uint32_t mode) { return Entry4("PX", Both32(mode) + Both32(1) + Both32(0) + Both32(0)); }
// Stands in the place a relocated directory came from and gives the sector it is in now; RE marks
// the directory where it was moved to, so that it does not show there.
std::string CL(std::uint32_t lsn) { return Entry4("CL", Both32(lsn)); }
std::string RE() { return Entry4("RE", ""); }
std::string ZF() { return Entry4("ZF", std::string("pz\x02\x0f", 4) + Both32(1000)); }
/// A link: components as (flags, text).
std::string SL(const std::vector<std::pair<int, std::string>>& comps) {
  // The first body byte is the entry's own flags, followed by each component's flags, length and
  // text. For "Alpha" and "file.txt" the body is 1 + 7 + 10 = 18 bytes, which makes an entry of
  // 22.
  std::string body(1, '\0');
  for (const auto& [flags, text] : comps) body += std::string{static_cast<char>(flags), static_cast<char>(text.size())} + text;
  return Entry4("SL", body);
}

// Builds an image in memory: the constructor writes the descriptors, and the directories and file
// contents are put at sectors the test picks, so these must not overlap. The primary descriptor
// gets its root record when `Dir` is called for `kRoot`, which a test has to do before it stores
// the image. Spoiling bytes through `Mutable` comes after the `Dir` call that writes them.
class Crafted {
 public:
  static constexpr std::uint32_t kRoot = 20;
  explicit Crafted(std::uint32_t sectors = 80) : bytes_(static_cast<std::size_t>(sectors) * 2048, '\0') {
    std::string pvd(2048, '\0');
    // Sector 16 gets type 1, the primary descriptor, with the volume's size in sectors, one volume
    // in the set and blocks of 2048 bytes. The numbers are in both byte orders, like those of the
    // directory records. Its root record is still blank at this point.
    pvd[0] = 1;
    pvd.replace(1, 5, "CD001");
    pvd[6] = 1;
    pvd.replace(80, 8, Both32(sectors));
    pvd.replace(120, 4, Both16(1));
    pvd.replace(124, 4, Both16(1));
    pvd.replace(128, 4, Both16(2048));
    pvd[881] = 1;
    Put(16, 0, pvd);
    std::string end(2048, '\0');
    // Type 255 ends the list of descriptors, so the reader has a place to stop looking for further
    // ones.
    end[0] = static_cast<char>(255);
    end.replace(1, 5, "CD001");
    end[6] = 1;
    Put(17, 0, end);
  }

  // The bytes overwrite as many others, so what follows keeps its offset and the image its length.
  // This holds while they fit before the image's end; beyond it the string would grow.
  void Put(std::uint32_t lsn, std::size_t offset, std::string_view b) {
    bytes_.replace(static_cast<std::size_t>(lsn) * 2048 + offset, b.size(), b);
  }

  /// Writes directory `lsn` (parent `parent`) of these records after its "." and "..",
  /// a record that does not fit a sector's rest going to the next one unless `cross`;
  /// gives its size. The root's "." carries SP when `rock`.
  std::uint32_t Dir(std::uint32_t lsn, std::uint32_t parent, const std::vector<std::string>& records,
                    bool rock = true, bool cross = false) {
    std::string all;
    std::vector<std::string> recs = records;
    // Both inserts go to the front, so ".." is put in first and "." then comes before it. The
    // identifiers are the single bytes 1 and 0, which is why they are built with an explicit
    // count.
    recs.insert(recs.begin(), DirRecord(std::string(1, '\1'), parent, 2048, kDir));
    recs.insert(recs.begin(), DirRecord(std::string(1, '\0'), lsn, 0, kDir, rock && lsn == kRoot ? SP() : ""));
    for (const std::string& r : recs) {
      // With 2000 bytes laid out, a record of 60 would pass 2048, so the list is filled with zeros
      // to the next sector first; a zero length byte tells the reader that the sector holds no
      // more records. `cross` leaves this out to make a record that straddles the border.
      if (!cross && all.size() % 2048 + r.size() > 2048) all.resize((all.size() / 2048 + 1) * 2048, '\0');
      all += r;
    }
    // A directory's size is given in whole sectors: 100 bytes of records are recorded as 2048, and
    // the rest stays zero as the image was made. The size is known only now, so the "." record,
    // which starts the list, is corrected below.
    auto size = static_cast<std::uint32_t>((all.size() + 2047) / 2048 * 2048);
    all.replace(10, 8, Both32(size));  // the "." record's own size
    Put(lsn, 0, all);
    // The descriptor holds a second copy of the root's record, 34 bytes at offset 156. It is
    // renewed with each layout of the root so that extent and size agree with what was written;
    // the SP entry is left to the "." record.
    if (lsn == kRoot) Put(16, 156, DirRecord(std::string(1, '\0'), kRoot, size, kDir));
    return size;
  }

  /// Adds a Joliet descriptor whose root is directory `lsn` of `size` bytes.
  void Joliet(std::uint32_t lsn, std::uint32_t size) {
    // The copy of the primary descriptor brings the volume and block sizes along; the type, the
    // escape sequence that marks Joliet names and the root record are then replaced. The
    // terminator is taken out of sector 17 before the new descriptor goes there and moves to 18.
    // That works for one call per image, since a second would find the descriptor where it expects
    // the terminator.
    std::string svd = bytes_.substr(16 * 2048, 2048);
    svd[0] = 2;
    svd.replace(88, 3, "%/E");
    svd.replace(156, 34, DirRecord(std::string(1, '\0'), lsn, size, kDir));
    std::string end = bytes_.substr(17 * 2048, 2048);
    Put(17, 0, svd);
    Put(18, 0, end);
  }

  const std::string& Bytes() const { return bytes_; }
  // Lets a case spoil single bytes that the builder would write correctly. A later `Dir` on the
  // same sector would undo the change.
  std::string& Mutable() { return bytes_; }

 private:
  std::string bytes_;
};

TEST_F(IsoImageTest, CraftedImageReadsAsWritten) {
  // The builder's own image is a good one: names, links, a relocated directory, a file
  // of two extents.
  Crafted c;
  c.Put(40, 0, "hello");
  c.Put(41, 0, std::string(2048, 'a'));
  c.Put(42, 0, "bbb");
  // Three directories go below the root: 21 is an ordinary one, 22 plays the relocation directory,
  // and 23 is the directory that was moved into it. The records that tie them together are in the
  // root, written last.
  c.Dir(21, Crafted::kRoot, {DirRecord("F.TXT;1", 40, 5, 0, NM("file.txt"))});
  c.Dir(22, Crafted::kRoot, {DirRecord("DEEP", 23, 2048, kDir, RE() + NM("deep"))});
  c.Dir(23, 22, {DirRecord("G.TXT;1", 40, 5, 0, NM("g.txt"))});
  c.Dir(Crafted::kRoot, Crafted::kRoot,
        {DirRecord("A", 21, 2048, kDir, NM("Alpha")), DirRecord("DEEP", 0, 0, 0, CL(23) + NM("deep")),
         DirRecord("L", 0, 0, 0, PX(0120777) + NM("link") + SL({{0, "Alpha"}, {0, "file.txt"}})),
         DirRecord("P.BIN;1", 41, 2048, 0x80, NM("parts.bin")), DirRecord("P.BIN;1", 42, 3, 0, NM("parts.bin")),
         DirRecord("RR_MOVED", 22, 2048, kDir, NM("rr_moved") + RE())});
  Store(tree_.Path("c.iso"), c.Bytes());
  auto img = OpenOk(tree_.Path("c.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "Rock Ridge");
  // Six records give four names. The two of P.BIN follow one another with the same identifier, and
  // flag 0x80 on the first says that more extents come, so they join into one file. RR_MOVED
  // carries RE and is left out, while the empty DEEP record shows as the directory its CL entry
  // leads to.
  EXPECT_EQ(Names(*img, ""), (std::vector<std::string>{"Alpha/", "deep/", "link", "parts.bin"}));
  EXPECT_EQ(Names(*img, "deep"), (std::vector<std::string>{"g.txt"}));
  EXPECT_EQ(Read(*img, "link"), "hello");
  EXPECT_EQ(Read(*img, "deep\\g.txt"), "hello");
  EXPECT_EQ(Read(*img, "parts.bin"), std::string(2048, 'a') + "bbb");
  Entry e;
  ASSERT_EQ(img->Stat("parts.bin", &e), 0);
  EXPECT_EQ(e.size, 2051u);
  EXPECT_EQ(img->Failure(), "");
}

TEST_F(IsoImageTest, CraftedJolietNamesDecodeSurrogatePairsAndDropTheVersion) {
  // The pair D83D DE00 stands for 0x10000 + 0x3D x 0x400 + 0x200 = 0x1F600. The recorded name is
  // 12 bytes, six 16-bit units with the higher byte first, and two of those units form the one
  // character.
  Crafted c;
  c.Put(40, 0, "hello");
  // The primary tree has to be there as well, since its descriptor is the one the Joliet
  // descriptor is copied from. Without SP in its root the image does not count as Rock Ridge,
  // which would be preferred.
  c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("F.TXT;1", 40, 5, 0)}, false);
  // U+1F600 as a surrogate pair, then ".t;1".
  c.Joliet(30, c.Dir(30, 30, {DirRecord(std::string("\xD8\x3D\xDE\x00\0.\0t\0;\0" "1", 12), 40, 5, 0)}, false));
  Store(tree_.Path("j.iso"), c.Bytes());
  auto img = OpenOk(tree_.Path("j.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "Joliet");
  // The character takes four bytes in UTF-8, and the version is dropped from Joliet names as from
  // primary ones.
  EXPECT_EQ(Names(*img, ""), std::vector<std::string>{"\xF0\x9F\x98\x80.t"});
  EXPECT_EQ(Read(*img, "\xF0\x9F\x98\x80.T"), "hello");
}

TEST_F(IsoImageTest, CraftedBadImagesEachGiveTheirReason) {
  struct Case {
    const char* what;
    std::function<void(Crafted&)> build;  // lays out the root (and what it leads to)
    std::string touch;                    // the path read
    const char* why;                      // in the failure line
  };
  // The records are captured by value because the builder runs much later, in the loop below, when
  // the list given here is gone.
  auto root = [](std::vector<std::string> recs) {
    return [recs](Crafted& c) { c.Dir(Crafted::kRoot, Crafted::kRoot, recs); };
  };
  const std::string file = DirRecord("F.TXT;1", 40, 5, 0, NM("f.txt"));
  // The root's first record after "." (with its SP entry) and "..".
  const std::size_t third = Crafted::kRoot * 2048 + DirRecord(std::string(1, '\0'), 0, 0, 0, SP()).size() + 34;
  std::vector<Case> cases = {
      {"record shorter than its name", [&](Crafted& c) {
         c.Dir(Crafted::kRoot, Crafted::kRoot, {file});
         // The "." record with SP is 34 + 7 = 41 bytes and ".." is 34, so `third` is byte 75 of
         // the root's sector. The length drops from the record's real one to 36, while the header
         // and the name alone need 40.
         c.Mutable()[third] = 33 + 3;  // "F.TXT;1" is 7 long
       }, "f.txt", "is cut"},
      {"record across a sector", [&](Crafted& c) {
         std::vector<std::string> many;
         // Each of these records is 33 + 9 = 42 bytes and the first starts at 34 + 34 = 68. After
         // 47 of them the next starts at 2042, so F147 runs over the border at 2048.
         for (int i = 0; i < 60; ++i) many.push_back(DirRecord("F" + std::to_string(100 + i) + ".TX;1", 40, 5, 0));
         c.Dir(Crafted::kRoot, Crafted::kRoot, many, false, true);
       }, "F159.TX", "is cut"},
      {"byte orders disagree", [&](Crafted& c) {
         c.Dir(Crafted::kRoot, Crafted::kRoot, {file});
         // The little-endian half still says 40 and the other half now says 7.
         c.Mutable()[third + 9] = 7;  // the big-endian half of the extent
       }, "f.txt", "disagree"},
      {"entry past the system-use area", root({DirRecord("F.TXT;1", 40, 5, 0, std::string("NM\xC8\x01\0", 5) + "f.txt")}), "f.txt", "is cut"},
      {"entry below its minimum", root({DirRecord("F.TXT;1", 40, 5, 0, NM("f.txt") + Entry4("PX", std::string(4, '\0')))}), "f.txt", "is cut"},
      {"time entry below its minimum", root({DirRecord("F.TXT;1", 40, 5, 0, NM("f.txt") + Entry4("TF", ""))}), "f.txt", "is cut"},
      {"Joliet name of odd length", [](Crafted& c) {
         c.Dir(Crafted::kRoot, Crafted::kRoot, {}, false);
         // Five bytes are not a whole number of 16-bit units, so the last one has no partner.
         c.Joliet(30, c.Dir(30, 30, {DirRecord(std::string("\0a\0b\0", 5), 40, 5, 0)}, false));
       }, "ab", "cannot be decoded"},
      {"Joliet name with a lone surrogate", [](Crafted& c) {
         c.Dir(Crafted::kRoot, Crafted::kRoot, {}, false);
         // D800 is the first half of a pair, but an ordinary "b" follows where the second half
         // must stand.
         c.Joliet(30, c.Dir(30, 30, {DirRecord(std::string("\xD8\x00\0b", 4), 40, 5, 0)}, false));
       }, "b", "cannot be decoded"},
      {"entry length under four", root({DirRecord("F.TXT;1", 40, 5, 0, std::string("NM\x02\x01", 4) + NM("f.txt"))}), "f.txt", "is cut"},
      {"continuation past its sector", root({DirRecord("F.TXT;1", 40, 5, 0, CE(50, 2000, 100))}), "f.txt", "out of its sector"},
      {"continuation past the image", root({DirRecord("F.TXT;1", 40, 5, 0, CE(5000, 0, 100))}), "f.txt", "out of its sector"},
      {"continuation loop", [&](Crafted& c) {
         // The area at the start of sector 50 is one CE entry of 28 bytes that points to itself,
         // so following it never reaches an end. The record in the root leads into it.
         c.Put(50, 0, CE(50, 0, 28));
         c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("F.TXT;1", 40, 5, 0, CE(50, 0, 28))});
       }, "f.txt", "go round"},
      {"name over 255 bytes", [&](Crafted& c) {
         // The second part of the name is 4 + 1 + 200 = 205 bytes as an entry, the size given in
         // CE. With the 100 letters in the record the name comes to 300, though neither part is
         // too long alone.
         c.Put(50, 0, NM(std::string(200, 'y')));
         c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("F.TXT;1", 40, 5, 0, NM(std::string(100, 'x'), 1) + CE(50, 0, 205))});
       }, "f.txt", "longer than 255"},
      {"link component past its entry", root({DirRecord("L", 0, 0, 0, PX(0120777) + NM("l") + Entry4("SL", std::string("\0\0\x20", 3) + "ab"))}), "l", "link"},
      {"relocation onto itself", root({DirRecord("D", 0, 0, 0, CL(Crafted::kRoot) + NM("d"))}), "d", "holds itself (a loop)"},
      {"relocation onto an ancestor", [&](Crafted& c) {
         // The relocation entry leads back to the root, which is already above it. The path goes
         // one name further, to "x", so that "up" has to be entered.
         c.Dir(21, Crafted::kRoot, {DirRecord("UP", 0, 0, 0, CL(Crafted::kRoot) + NM("up"))});
         c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("A", 21, 2048, kDir, NM("a"))});
       }, "a\\up\\x", "holds itself (a loop)"},
      {"directory onto its parent", [&](Crafted& c) {
         // The same loop as above, made with an ordinary directory record instead of a relocation
         // entry, so both ways into a directory are covered.
         c.Dir(21, Crafted::kRoot, {DirRecord("OS2", Crafted::kRoot, 2048, kDir, NM("os2"))});
         c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("A", 21, 2048, kDir, NM("a"))});
       }, "a\\os2\\x", "holds itself (a loop)"},
      {"no record of itself", [&](Crafted& c) {
         c.Dir(21, Crafted::kRoot, {file});
         // Offset 33 is the identifier of the "." record. With another byte than zero there, the
         // directory no longer starts with a record of itself.
         c.Mutable()[21 * 2048 + 33] = 'Q';
         c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("A", 21, 2048, kDir, NM("a"))});
       }, "a\\f.txt", "has no record of itself"},
      {"directory cut by the image's end", [&](Crafted& c) {
         // The directory would take sectors 70 to 89 of an image that has 80.
         c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("A", 70, 20 * 2048, kDir, NM("a"))});
       }, "a\\f.txt", "points past the end"},
      {"directory whose later chunks the image cuts", [&](Crafted& c) {
         // Its parent's record says one sector; its own record says 40, past the end.
         c.Dir(70, Crafted::kRoot, {file});
         // The change comes after `Dir`, which would write the right size over it. The first
         // sector lies inside the image, so the fault is known once the directory's own record is
         // read: 40 sectors from 70 end at 110, past the 80 there are.
         c.Mutable().replace(70 * 2048 + 10, 8, Both32(40 * 2048));
         c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("A", 70, 2048, kDir, NM("a"))});
       }, "a\\f.txt", "points past the end"},
      {"compressed file", root({DirRecord("F.TXT;1", 40, 5, 0, NM("f.txt") + ZF())}), "f.txt", "zisofs"},
      {"file parts apart", root({DirRecord("F.TXT;1", 40, 5, 0x80, NM("f.txt")), DirRecord("G.TXT;1", 40, 5, 0, NM("g.txt"))}),
       "f.txt", "not together"},
  };
  {
    // 300 directories each in the one before: deeper than a tree can be.
    cases.push_back({"too deep", [](Crafted& c) {
                       // Directory `d` is at sector 21 + d and holds one record, "s", leading to
                       // the next; the last, at 320, is empty. This is why the case gets an image
                       // of 400 sectors.
                       for (std::uint32_t d = 0; d < 300; ++d)
                         c.Dir(21 + d, d ? 20 + d : Crafted::kRoot,
                               d + 1 < 300 ? std::vector<std::string>{DirRecord("S", 22 + d, 2048, kDir, NM("s"))}
                                           : std::vector<std::string>{});
                       c.Dir(Crafted::kRoot, Crafted::kRoot, {DirRecord("S", 21, 2048, kDir, NM("s"))});
                     }, "", "deeper than 256"});
    // The path goes down 299 levels, well past 256, so the limit is met on the way and the "x" at
    // its end is not reached.
    for (int i = 0; i < 299; ++i) cases.back().touch += "s\\";
    cases.back().touch += "x";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Crafted img(c.what == std::string("too deep") ? 400 : 80);
    img.Put(40, 0, "hello");
    c.build(img);
    Store(tree_.Path("bad.iso"), img.Bytes());
    std::string failure;
    auto opened = Image::Open(tree_.Path("bad.iso"), 'D', &failure);
    // Each of these images has sound descriptors and must open, even where the root's own records
    // are bad: directories are checked when they are first read, which the lookup below brings
    // about.
    ASSERT_TRUE(opened) << failure;
    std::unique_ptr<File> f;
    Entry e;
    int code = opened->Stat(c.touch, &e);
    // A fault that does not stop the lookup of the name has to come out when the file is opened.
    if (code == 0) code = opened->OpenRead(c.touch, &f);
    EXPECT_EQ(code, kDiskReadError);
    failure = opened->Failure();
    EXPECT_EQ(failure.rfind("D: is not a readable CD image: ", 0), 0u) << failure;
    EXPECT_NE(failure.find(c.why), std::string::npos) << failure;
    EXPECT_EQ(failure.find('\n'), std::string::npos) << failure;
    // Found bad once, the image keeps its first reason.
    std::vector<Entry> list;
    // Another call after the failure must leave the line as it was; its own return code does not
    // matter here.
    opened->List("", &list);
    EXPECT_EQ(opened->Failure(), failure);
  }
}


// ---------------------------------------------------------------------------------------
// The five faults of the reader that went by path through the library.

TEST_F(IsoImageTest, BinImageKeepsEveryFileOfAWideDirectory) {
  // 40 files make a directory of several sectors, 400 directories a root of many: read
  // across the frames' headers, files went missing without a word.
  for (int i = 0; i < 40; ++i) tree_.Write("cd/wide/file" + std::to_string(100 + i) + ".txt", std::to_string(i));
  for (int i = 0; i < 400; ++i) tree_.Write("cd/d" + std::to_string(1000 + i) + "/x.txt", "x");
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("cd.iso"));
  Store(tree_.Path("cd.bin"), cwtest::AsBin(Bytes(tree_.Path("cd.iso"))));
  auto img = OpenOk(tree_.Path("cd.bin"));
  ASSERT_TRUE(img);
  std::vector<std::string> wide = Names(*img, "wide");
  ASSERT_EQ(wide.size(), 40u);
  EXPECT_EQ(wide.front(), "file100.txt");
  EXPECT_EQ(wide.back(), "file139.txt");
  EXPECT_EQ(Read(*img, "wide\\file139.txt"), "39");
  // The 400 directories and "wide" itself. The count would be short if records near a sector
  // border were lost.
  EXPECT_EQ(Names(*img, "").size(), 401u);
  EXPECT_EQ(Read(*img, "d1399\\x.txt"), "x");
  EXPECT_EQ(img->Failure(), "");
}

/// The bytes this process has read so far (all its read calls, from /proc).
std::uint64_t BytesReadByThisProcess() {
  // The rchar line counts what read calls have returned, also when it came from the page cache, so
  // the measure does not depend on what the system has cached. Callers take the difference of two
  // readings.
  std::string io = cwtest::ReadHostFile("/proc/self/io");
  std::size_t at = io.find("rchar: ");
  return at == std::string::npos ? 0 : std::stoull(io.substr(at + 7));
}

TEST_F(IsoImageTest, WideDirectoryCostsItsSizeOnceNotTheSquare) {
  // Each of 2,000 directories of the root read by path read the root again.
  for (int i = 0; i < 2000; ++i) tree_.Write("cd/d" + std::to_string(10000 + i) + "/f.txt", "f");
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("cd.iso"));
  const std::uint64_t imageBytes = std::filesystem::file_size(tree_.Path("cd.iso"));
  // Taken before the image is opened, so that reading the descriptors counts too.
  std::uint64_t before = BytesReadByThisProcess();
  auto img = OpenOk(tree_.Path("cd.iso"));
  ASSERT_TRUE(img);
  std::vector<Entry> root;
  ASSERT_EQ(img->List("", &root), 0);
  ASSERT_EQ(root.size(), 2000u);
  // Each directory is listed and then searched by path. Both steps start from the root, so they
  // would read it again if it were not kept.
  for (const Entry& d : root) {
    ASSERT_EQ(Names(*img, d.name), std::vector<std::string>{"f.txt"}) << d.name;
    Entry e;
    ASSERT_EQ(img->Stat(d.name + "\\F.TXT", &e), 0);
  }
  std::uint64_t read = BytesReadByThisProcess() - before;
  // The root's 2,000 records take over 100,000 bytes, so reading it once per directory would come
  // to more than 200 MB. Twice the image leaves room for reading ahead but not for that.
  EXPECT_LT(read, 2 * imageBytes) << read << " bytes read of an image of " << imageBytes;
  EXPECT_LE(img->DirectoryReadCount(), 2001u);
}

TEST_F(IsoImageTest, LongRockRidgeNamesAreWholeAndApart) {
  // Names longer than a record holds go on in continuation areas.
  const std::string common(111, 'n');
  // 111 + 129 + 4 = 244 bytes, more than fits into a record of at most 255 along with its header
  // and primary name. The two names have their first 111 bytes in common, so if they were cut
  // there they would become the same and one file would hide the other.
  const std::string a = common + std::string(244 - 111 - 4, 'a') + ".txt";
  const std::string b = common + std::string(244 - 111 - 4, 'b') + ".txt";
  tree_.Write("cd/" + a, "A");
  tree_.Write("cd/" + b, "B");
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("cd.iso"));
  auto img = OpenOk(tree_.Path("cd.iso"));
  ASSERT_TRUE(img);
  EXPECT_EQ(Names(*img, ""), (std::vector<std::string>{a, b}));
  EXPECT_EQ(Read(*img, a), "A");
  EXPECT_EQ(Read(*img, b), "B");
}

TEST_F(IsoImageTest, RelocatedDeepDirectoriesShowAtTheirPlace) {
  std::string deep = "cd/deep";
  // Ten levels below "deep" are more than the eight ISO 9660 allows, so with the relocation option
  // the lower part of the tree is recorded elsewhere.
  for (int i = 1; i <= 10; ++i) deep += "/l" + std::to_string(i);
  tree_.Write(deep + "/bottom.txt", "bottom");
  tree_.Write("cd/deep/l1/l2/l3/l4/l5/l6/l7/seven.txt", "seven");
  MakeImage("-R -J -rr_reloc_dir rr_moved", tree_.Path("cd"), tree_.Path("cd.iso"));
  auto img = OpenOk(tree_.Path("cd.iso"));
  ASSERT_TRUE(img);
  EXPECT_EQ(Names(*img, ""), std::vector<std::string>{"deep/"});
  // The directory l7 holds a plain file next to l8, so the listing shows a subdirectory and a file
  // side by side at their original place.
  EXPECT_EQ(Names(*img, "deep\\l1\\l2\\l3\\l4\\l5\\l6\\l7"), (std::vector<std::string>{"l8/", "seven.txt"}));
  EXPECT_EQ(Read(*img, deep.substr(3) + "/bottom.txt"), "bottom");
  EXPECT_EQ(Read(*img, "deep/l1/l2/l3/l4/l5/l6/l7/SEVEN.TXT"), "seven");
  Entry e;
  // The relocation directory is absent when asked for by name too, not just left out of the root's
  // listing.
  EXPECT_EQ(img->Stat("rr_moved", &e), kFileNotFound);
  EXPECT_EQ(img->Failure(), "");
}

TEST_F(IsoImageTest, JolietNamesLongerInUtf8ThanInUcs2AreWhole) {
  // Nine characters: 18 bytes as recorded but 27 in UTF-8, so a result limited to the recorded
  // length would lose the last three.
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";
  tree_.Write("cd/" + name, "j");
  // The names on disk are UTF-8 whatever the test's locale: in the C locale xorriso would
  // take them for ASCII and write underscores.
  MakeImage("-input-charset utf-8 -J --norock", tree_.Path("cd"), tree_.Path("j.iso"));
  auto img = OpenOk(tree_.Path("j.iso"));
  ASSERT_TRUE(img);
  EXPECT_STREQ(img->NameKind(), "Joliet");
  EXPECT_EQ(Names(*img, ""), std::vector<std::string>{name});
  EXPECT_EQ(Read(*img, name), "j");
}

TEST_F(IsoImageTest, AliasesOfOneDirectoryCostItOnce) {
  // 1,000 records of the root all lead to one wide directory: it is read and kept once,
  // and what is kept stays within the cache's bound.
  for (int i = 0; i < 1000; ++i) tree_.Write("cd/a" + std::to_string(1000 + i) + "/x", "");
  for (int i = 0; i < 3000; ++i) tree_.Write("cd/big/file" + std::to_string(10000 + i) + ".zip", "z");
  MakeImage("-iso-level 1 --norock", tree_.Path("cd"), tree_.Path("fan.iso"));
  std::string b = Bytes(tree_.Path("fan.iso"));
  std::size_t big = RecordOf(b, "BIG");
  // The size is taken along with the extent because the records being overwritten describe
  // directories of another size. Copying the field bytes as they stand keeps both byte orders in
  // agreement.
  std::string target = b.substr(big + 2, 16);  // extent and size, both byte orders
  for (int i = 0; i < 1000; ++i) b.replace(RecordOf(b, "A" + std::to_string(1000 + i)) + 2, 16, target);
  Store(tree_.Path("fan.iso"), b);
  auto img = OpenOk(tree_.Path("fan.iso"));
  ASSERT_TRUE(img);
  for (int i = 0; i < 1000; ++i) {
    std::vector<Entry> list;
    ASSERT_EQ(img->List("A" + std::to_string(1000 + i), &list), 0);
    ASSERT_EQ(list.size(), 3000u);
  }
  // The thousand names differ but their extent is the same, and the cache is keyed by extent, so
  // the first listing pays for the others.
  EXPECT_EQ(img->DirectoryReadCount(), 2u);  // the root and the one extent
  EXPECT_LE(img->CachedBytes(), Image::kCacheBudget);
  EXPECT_EQ(img->Failure(), "");
}

TEST_F(IsoImageTest, CacheStaysWithinItsBoundOnAWideTree) {
  // More directories than the cache holds: the oldest make room, and one read again
  // gives the same records.
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 100; ++j)
      tree_.Write("cd/d" + std::to_string(100 + i) + "/a-rather-long-file-name-" + std::to_string(1000 + j) + ".zip", "");
  MakeImage("-R -J", tree_.Path("cd"), tree_.Path("cd.iso"));
  auto img = OpenOk(tree_.Path("cd.iso"));
  ASSERT_TRUE(img);
  constexpr std::size_t kBound = 100'000;
  // The names alone are 40 x 100 x 32 = 128,000 bytes, more than this bound, so the whole tree
  // cannot be kept. A single directory stays well below it, which matters because one larger than
  // the bound would be kept alone and exceed it.
  img->SetCacheBudget(kBound);
  std::vector<std::string> first = Names(*img, "d100");
  std::size_t most = 0;
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(Names(*img, "d" + std::to_string(100 + i)).size(), 100u);
    // Sampled after each listing, so a moment when the cache had grown past its bound between two
    // directories would not be missed.
    most = std::max(most, img->CachedBytes());
  }
  EXPECT_LE(most, kBound);
  std::uint64_t reads = img->DirectoryReadCount();
  EXPECT_EQ(Names(*img, "d100"), first);
  EXPECT_GT(img->DirectoryReadCount(), reads);  // it had been dropped
}

// ---------------------------------------------------------------------------------------
// The reader against libiso9660's own reads by path, on plain images.

struct OracleEntry {
  // The fields match those of `Entry` for comparison, and the sector number is added so that the
  // file's bytes can be fetched from the library without another lookup by path.
  std::string name;
  bool isDirectory = false;
  std::uint32_t size = 0;
  std::uint32_t packedTime = 0;
  std::uint32_t lsn = 0;
};

std::uint32_t OraclePacked(const struct tm& t) {
  // struct tm counts years from 1900 and months from 0, while the packed form takes the calendar
  // numbers. Its seconds may reach 60, which is brought down to 59.
  return PackFileTime({static_cast<std::uint16_t>(t.tm_year + 1900), static_cast<std::uint16_t>(t.tm_mon + 1),
                       static_cast<std::uint16_t>(t.tm_mday), static_cast<std::uint16_t>(t.tm_hour),
                       static_cast<std::uint16_t>(t.tm_min), static_cast<std::uint16_t>(std::min(t.tm_sec, 59))});
}

std::string OracleName(std::string name, bool rock) {
  if (rock) return name;
  std::size_t semi = name.rfind(';');
  // The suffix goes when at least one digit follows the last ";" and nothing else does:
  // "README.TXT;1" loses it and "A;B" stays whole.
  if (semi != std::string::npos && semi + 1 < name.size() && name.find_first_not_of("0123456789", semi + 1) == std::string::npos)
    name.erase(semi);
  // This has to come after the version is removed, as the dot is last only then: "NOEXT.;1"
  // becomes "NOEXT." and then "NOEXT". A name that is just "." is kept.
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

/// The directory `path` ("/a/b") as the library reads it by path, sorted by name.
std::vector<OracleEntry> OracleList(iso9660_t* p, const std::string& path, bool rock) {
  std::vector<OracleEntry> out;
  CdioList_t* list = iso9660_ifs_readdir(p, path.c_str());
  EXPECT_TRUE(list) << path;
  if (!list) return out;
  CdioListNode_t* node;
  _CDIO_LIST_FOREACH(node, list) {
    // The list owns this data, so what is needed is copied before the list is freed at the end.
    auto* s = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
    std::string name = s->filename;
    if (name == "." || name == "..") continue;
    OracleEntry e;
    e.name = OracleName(name, rock);
    e.isDirectory = s->type == iso9660_stat_s::_STAT_DIR;
    e.size = e.isDirectory ? 0 : s->size;
    e.packedTime = OraclePacked(s->tm);
    e.lsn = static_cast<std::uint32_t>(s->lsn);
    out.push_back(e);
  }
  iso9660_filelist_free(list);
  // The library gives the order on disk. Sorting comes after the names are stripped, and
  // std::string compares bytes as unsigned, so names beyond ASCII fall in the byte order `List`
  // promises.
  std::sort(out.begin(), out.end(), [](const OracleEntry& a, const OracleEntry& b) { return a.name < b.name; });
  return out;
}

struct PlainImage {
  const char* what;
  const char* options;
  std::function<void(TempTree&)> fill;
  const char* hide;  // a primary name whose record gets the hidden bit, or ""
};

class DifferentialTest : public IsoImageTest, public ::testing::WithParamInterface<PlainImage> {};

TEST_P(DifferentialTest, EveryListingAndFileIsWhatTheLibraryReadsByPath) {
  const PlainImage& c = GetParam();
  c.fill(tree_);
  MakeImage(c.options, tree_.Path("cd"), tree_.Path("cd.iso"));
  if (*c.hide) {
    std::string b = Bytes(tree_.Path("cd.iso"));
    // The flag is set in the file before either reader opens it, so both see the same image.
    b[RecordOf(b, c.hide) + 25] |= 0x01;
    Store(tree_.Path("cd.iso"), b);
  }
  auto img = OpenOk(tree_.Path("cd.iso"));
  ASSERT_TRUE(img);
  const bool rock = std::string(img->NameKind()) == "Rock Ridge";
  // The library has to read the same set of names as the image under test. For Rock Ridge the
  // other extensions are left off so that it does not take the Joliet tree; otherwise it may use
  // what it finds.
  iso9660_t* p = iso9660_open_ext(tree_.Path("cd.iso").c_str(), rock ? ISO_EXTENSION_ROCK_RIDGE : ISO_EXTENSION_ALL);
  ASSERT_TRUE(p);
  std::size_t files = 0, hidden = 0;
  std::vector<std::string> pending{"/"};
  // Walks the tree with a stack of directories still to be compared, in whatever order they come,
  // so depth costs no recursion.
  while (!pending.empty()) {
    std::string dir = pending.back();
    pending.pop_back();
    SCOPED_TRACE(dir);
    std::vector<OracleEntry> want = OracleList(p, dir, rock);
    std::vector<Entry> got;
    ASSERT_EQ(img->List(dir, &got), 0);
    // Fatal, because the loop below uses one index for both lists.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const OracleEntry& w = want[i];
      std::string path = (dir == "/" ? "/" : dir + "/") + w.name;
      EXPECT_EQ(got[i].name, w.name);
      EXPECT_EQ(got[i].isDirectory, w.isDirectory) << path;
      EXPECT_EQ(got[i].size, w.size) << path;
      EXPECT_EQ(got[i].packedTime, w.packedTime) << path;
      hidden += got[i].hidden;
      if (w.isDirectory) {
        pending.push_back(path);
        continue;
      }
      // The library reads whole sectors, so the buffer is rounded up: 5000 bytes need 3 sectors,
      // 6144 bytes. It is cut back to the file's size before the comparison. An empty file is left
      // out of the read, as it has no sector to fetch.
      std::string bytes(static_cast<std::size_t>((w.size + 2047) / 2048 * 2048), '\0');
      if (w.size) {
        ASSERT_EQ(iso9660_iso_seek_read(p, bytes.data(), w.lsn, static_cast<long>(bytes.size() / 2048)),
                  static_cast<long>(bytes.size()));
      }
      bytes.resize(w.size);
      EXPECT_EQ(Read(*img, path), bytes) << path;
      ++files;
    }
  }
  iso9660_close(p);
  // Guards against a tree that came out empty, for which the comparisons above would hold without
  // having tested anything.
  EXPECT_GT(files, 0u);
  EXPECT_EQ(hidden, *c.hide ? 1u : 0u);
}

void SampleTree(TempTree& t, bool upper) {
  // Level 1 names are recorded in capitals, so the tree is written that way for those images. The
  // prefix "cd/" stays outside the conversion because `MakeImage` is given that directory by name.
  auto n = [upper](std::string s) {
    if (upper) for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
  };
  t.Write("cd/" + n("readme.txt"), "read me\r\n");
  t.Write("cd/" + n("noext"), "x");
  t.Write("cd/" + n("os2/files.bbs"), "A.ZIP  An archive\r\n");
  // The sizes cover the ways a file can fill its sectors: 5000 bytes end inside the third, 70000
  // take 35, and the last file has no contents.
  t.Write("cd/" + n("os2/a.zip"), std::string(5000, 'a'));
  t.Write("cd/" + n("dos/util/b.zip"), std::string(70000, 'b'));
  t.Write("cd/" + n("dos/empty.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(
    PlainImages, DifferentialTest,
    ::testing::Values(
        PlainImage{"LevelOne", "-iso-level 1 --norock", [](TempTree& tree) { SampleTree(tree, true); }, ""},
        PlainImage{"JolietOnly", "-J --norock", [](TempTree& tree) {
                     SampleTree(tree, false);
                     tree.Write("cd/A Long Name With Spaces.Text", "long");
                   }, ""},
        PlainImage{"RockRidgeAndJoliet", "-R -J", [](TempTree& tree) {
                     SampleTree(tree, false);
                     tree.Write("cd/Mixed Case/Read Me.txt", "mixed");
                   }, ""},
        PlainImage{"Deep", "-R -J", [](TempTree& tree) {
                     std::string d = "cd";
                     // A file on each of the 12 levels, so that every directory of the chain lists
                     // both a file and, except for the last, a directory.
                     for (int i = 0; i < 12; ++i) {
                       d += "/level" + std::to_string(i);
                       tree.Write(d + "/f" + std::to_string(i) + ".txt", std::to_string(i));
                     }
                   }, ""},
        PlainImage{"Wide", "-R -J", [](TempTree& tree) {
                     // The 600 records spread over many sectors, so the comparison covers records
                     // on both sides of many sector borders; the 150 directories do the same for
                     // the root.
                     for (int i = 0; i < 600; ++i) tree.Write("cd/wide/file-" + std::to_string(1000 + i) + ".zip", std::to_string(i));
                     for (int i = 0; i < 150; ++i) tree.Write("cd/d" + std::to_string(100 + i) + "/x.txt", "x");
                   }, ""},
        PlainImage{"HiddenBit", "-iso-level 1 --norock", [](TempTree& tree) { SampleTree(tree, true); }, "NOEXT.;1"}),
    [](const ::testing::TestParamInfo<PlainImage>& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace cw::iso
