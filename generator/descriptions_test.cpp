// Descriptions from inside archives: the cleaner as a table, the reader over archives
// made here with libarchive's own writer, and `cordwain --diz` end to end.
#include "generator/descriptions.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "testing/run_fixture.h"

namespace {

using cw::cordwain::ArchiveDescription;
using cw::cordwain::CleanDescription;
using cwtest::RunTest;
using Lines = std::vector<std::string>;

TEST(CleanDescription, Table) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const std::string l50 = std::string(44, 'x') + "yz" + std::string(4, 'w');
  const Case cases[] = {
      {"", {}},
      {"Game v1.0\r\nby Me\r\n", {"Game v1.0", "by Me"}},
      {"lf\nonly\n", {"lf", "only"}},
      {"lone\rcr", {"lone", "cr"}},
      {"\r\n  \r\n\r\nFirst  \r\n\r\n  indented\t\r\n\r\n\r\n", {"First", "", "  indented"}},
      {l50, {std::string(44, 'x') + "y"}},
      {std::string(44, 'x') + "   more", {std::string(44, 'x')}},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
      {"\x01" "A\x07" "B" + std::string(1, '\0') + "C\x7F" "D", {"ABCD"}},
      {"tab\tapart", {"tab apart"}},
      {"\x1b[1;33mBright\x1b[0m \x1b" "Esc", {"Bright Esc"}},
      {"Text\r\n\x1aSAUCE00 record", {"Text"}},
      {"\xB0\xB1\xB2 Shaded \xDB\xDB\r\n\x80\xFF", {"\xB0\xB1\xB2 Shaded \xDB\xDB", "\x80\xFF"}},
      {"\x01\x02\r\n\x1b[0m\r\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CleanDescription(c.text), c.lines) << c.text;
}

TEST(BuiltListEntry, NameThenTheFirstLineAndIndentedFurtherLines) {
  EXPECT_EQ(cw::cordwain::BuiltListEntry("A.ZIP", {}, 6), (Lines{"A.ZIP "}));
  EXPECT_EQ(cw::cordwain::BuiltListEntry("A.ZIP", {"Game", "", "by Me"}, 6), (Lines{"A.ZIP Game", " ", "      by Me"}));
}

TEST(MayHoldDescription, ArchiveExtensions) {
  for (const char* name : {"GAME.ZIP", "game.zip", "A.LZH", "A.LHA", "A.RAR", "A.7Z", "A.CAB", "A.TAR", "x.tar.gz",
                           "A.TGZ", "a.tar.bz2", "a.tar.xz", "A.TAZ", "a.tar.zst"})
    EXPECT_TRUE(cw::cordwain::MayHoldDescription(name)) << name;
  for (const char* name : {"README", "A.ARJ", "A.ARC", "A.ZOO", "A.EXE", "ZIP", ".ZIP", "A.ZIPX"})
    EXPECT_FALSE(cw::cordwain::MayHoldDescription(name)) << name;
}

struct Entry {
  std::string name;
  std::string bytes;
  bool directory = false;
  bool sizeInDescriptor = false;  // zip: the size only in a descriptor after the data
};

// An archive written by libarchive: `format` and `filter` are its writer's codes.
void WriteArchive(const std::string& path, int format, int filter, const std::vector<Entry>& entries,
                  const char* options = nullptr, const char* passphrase = nullptr) {
  archive* a = archive_write_new();
  ASSERT_EQ(archive_write_set_format(a, format), ARCHIVE_OK);
  if (filter != ARCHIVE_FILTER_NONE) {
    ASSERT_EQ(archive_write_add_filter(a, filter), ARCHIVE_OK);
  }
  if (options != nullptr) {
    ASSERT_EQ(archive_write_set_options(a, options), ARCHIVE_OK) << archive_error_string(a);
  }
  if (passphrase != nullptr) {
    ASSERT_EQ(archive_write_set_passphrase(a, passphrase), ARCHIVE_OK);
  }
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    if (!e.sizeInDescriptor) archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
    archive_entry_set_mtime(entry, cwtest::kCdFileTime, 0);
    ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
    if (!e.bytes.empty()) {
      ASSERT_EQ(archive_write_data(a, e.bytes.data(), e.bytes.size()), static_cast<la_ssize_t>(e.bytes.size()));
    }
    archive_entry_free(entry);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
}

const std::string kDiz = "Tetris 2.0\r\nFalling blocks\r\n";
const std::string kSdi = "From DESC.SDI\r\n";

TEST(ArchiveDescription, FormatsAndWhereTheEntryLies) {
  struct Case {
    const char* name;
    int format;
    int filter;
    std::vector<Entry> entries;
    std::string text;
  };
  const std::string big(200000, 'b');
  const Case cases[] = {
      {"a.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"TETRIS.EXE", big}, {"FILE_ID.DIZ", kDiz}}, kDiz},
      {"first.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"file_id.diz", kDiz}, {"X", big}}, kDiz},
      {"sdi.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"X", "x"}, {"Desc.Sdi", kSdi}}, kSdi},
      {"both.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"DESC.SDI", kSdi}, {"FILE_ID.DIZ", kDiz}}, kDiz},
      {"deep.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"DOC/FILE_ID.DIZ", kDiz}, {"X", "x"}}, ""},
      {"none.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"README", kDiz}}, ""},
      {"dir.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"FILE_ID.DIZ/", "", true}}, ""},
      {"a.7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, {{"GAME.EXE", big}, {"FILE_ID.DIZ", kDiz}}, kDiz},
      {"a.tar", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_NONE, {{"./FILE_ID.DIZ", kDiz}}, kDiz},
      {"a.tgz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, {{"X", big}, {"FILE_ID.DIZ", kDiz}}, kDiz},
      {"a.tar.bz2", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2, {{"FILE_ID.DIZ", kDiz}}, kDiz},
      {"a.tar.xz", ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_XZ, {{"DESC.SDI", kSdi}}, kSdi},
      {"long.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"FILE_ID.DIZ", big}}, big.substr(0, 65536)},
  };
  cwtest::TempTree tree;
  for (const Case& c : cases) {
    WriteArchive(tree.Path(c.name), c.format, c.filter, c.entries);
    EXPECT_EQ(ArchiveDescription(tree.Path(c.name)), c.text) << c.name;
  }
}

TEST(ArchiveDescription, ALongEntryIsSkippedNotRead) {
  // 2 MB stored before the description: it is found with the file read at its start
  // and at the description, two reads and the seek between them.
  cwtest::TempTree tree;
  WriteArchive(tree.Path("big.zip"), ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE,
               {{"GAME.EXE", std::string(2u << 20, 'g')}, {"FILE_ID.DIZ", kDiz}}, "zip:compression=store");
  cw::host::FailNthCall(cw::host::Call::kRead, 4, EIO);
  EXPECT_EQ(ArchiveDescription(tree.Path("big.zip")), kDiz);
  cw::host::ClearInjectedFailures();
}

TEST(ArchiveDescription, DamagedEncryptedAndHostileArchivesGiveNone) {
  cwtest::TempTree tree;
  WriteArchive(tree.Path("whole.zip"), ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE,
               {{"X", std::string(5000, 'x')}, {"FILE_ID.DIZ", std::string(3000, 'd')}}, "zip:compression=store");
  std::string whole = tree.Read("whole.zip");
  tree.Write("cut.zip", whole.substr(0, whole.size() - 3000));  // cut inside the description
  tree.Write("noise.zip", std::string(4096, '\x5A'));
  tree.Write("empty.zip", "");
  std::string broken = whole;
  broken.replace(5100, 2000, std::string(2000, '\xFF'));  // the description's bytes spoilt
  tree.Write("crc.zip", broken);
  // 80 MB of zeros before the description: more than a compressed tar may unpack.
  WriteArchive(tree.Path("bomb.tgz"), ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_GZIP,
               {{"ZEROS", std::string(80u << 20, '\0')}, {"FILE_ID.DIZ", kDiz}});
  for (const char* name : {"cut.zip", "noise.zip", "empty.zip", "crc.zip", "bomb.tgz", "missing.zip"})
    EXPECT_EQ(ArchiveDescription(tree.Path(name)), "") << name;
  EXPECT_EQ(ArchiveDescription(tree.Path("whole.zip")), std::string(3000, 'd'));

  WriteArchive(tree.Path("locked.zip"), ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"FILE_ID.DIZ", kDiz}},
               "zip:encryption=zipcrypt", "secret");
  EXPECT_EQ(ArchiveDescription(tree.Path("locked.zip")), "");
}

// `bytes` compressed by libarchive's writer as one stream of `filter` (raw format).
std::string Compressed(int filter, const std::string& bytes) {
  std::string out(bytes.size() / 16 + 4096, '\0');
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  archive_write_add_filter(a, filter);
  archive_write_set_bytes_in_last_block(a, 1);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  archive_entry* entry = archive_entry_new();
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
  archive_write_header(a, entry);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(entry);
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// A ustar header of one regular file.
std::string TarHeader(const std::string& name, std::uint64_t size) {
  std::string h(512, '\0');
  auto put = [&](std::size_t at, const std::string& text) { h.replace(at, text.size(), text); };
  char octal[16];
  put(0, name);
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(size));
  put(124, octal);
  put(136, "06724147300");
  put(156, "0");
  put(257, std::string("ustar\0" "00", 8));
  put(148, "        ");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::snprintf(octal, sizeof octal, "%06o", sum);
  put(148, std::string(octal, 7));
  return h;
}

// A compressed tar whose description follows zeros: before the bound a few KB of bzip2
// unpacked to a gigabyte inside one read of the file, so the whole of it was unpacked
// (2 s for a 6.6 KB .TBZ, 35 minutes for a CD of a thousand copies) and the description
// was given after all. Now at most 8 MB is unpacked looking for it; a DESC.SDI met
// before the bound is kept.
TEST(ArchiveDescription, ZerosBeforeTheDescriptionAreUnpackedOnlyTo8MB) {
  struct Case {
    const char* name;
    int filter;
    std::string before;  // a DESC.SDI entry, or nothing
    std::size_t zeros;
    std::string text;
  };
  const std::string sdi = TarHeader("DESC.SDI", kSdi.size()) + kSdi + std::string(512 - kSdi.size(), '\0');
  const Case cases[] = {
      {"over.tgz", ARCHIVE_FILTER_GZIP, "", 12u << 20, ""},
      {"over.tbz", ARCHIVE_FILTER_BZIP2, "", 12u << 20, ""},
      {"over.txz", ARCHIVE_FILTER_XZ, "", 12u << 20, ""},
      {"under.tgz", ARCHIVE_FILTER_GZIP, "", 7u << 20, kDiz},
      {"under.tbz", ARCHIVE_FILTER_BZIP2, "", 7u << 20, kDiz},
      {"sdi.tbz", ARCHIVE_FILTER_BZIP2, sdi, 12u << 20, kSdi},
  };
  cwtest::TempTree tree;
  const std::string diz = TarHeader("FILE_ID.DIZ", kDiz.size()) + kDiz + std::string(512 - kDiz.size(), '\0');
  for (const Case& c : cases) {
    std::string tar = c.before + TarHeader("ZEROS", c.zeros) + std::string(c.zeros, '\0') + diz + std::string(1024, '\0');
    tree.Write(c.name, Compressed(c.filter, tar));
    EXPECT_EQ(ArchiveDescription(tree.Path(c.name)), c.text) << c.name;
  }

  // A streamed zip entry whose size follows its data is unpacked to find its end.
  for (auto [name, zeros, text] : {std::tuple{"over.zip", 12u << 20, ""}, {"under.zip", 7u << 20, kDiz.c_str()}}) {
    WriteArchive(tree.Path(name), ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE,
                 {{"ZEROS", std::string(zeros, '\0'), false, true}, {"FILE_ID.DIZ", kDiz}});
    EXPECT_EQ(ArchiveDescription(tree.Path(name)), text) << name;
  }

  // A gigabyte of zeros in 1.6 KB of bzip2 streams (one after another, as a .TBZ may
  // hold them): it is given up within a small part of the archive's 2 seconds.
  constexpr std::size_t kPiece = 40u << 20;
  constexpr int kPieces = 25;
  const std::string piece = Compressed(ARCHIVE_FILTER_BZIP2, std::string(kPiece, '\0'));
  std::string bomb = Compressed(ARCHIVE_FILTER_BZIP2, TarHeader("ZEROS", std::uint64_t{kPiece} * kPieces));
  for (int i = 0; i < kPieces; ++i) bomb += piece;
  bomb += Compressed(ARCHIVE_FILTER_BZIP2, diz + std::string(1024, '\0'));
  ASSERT_LT(bomb.size(), 4096u);
  tree.Write("bomb.tbz", bomb);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ArchiveDescription(tree.Path("bomb.tbz")), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// The budget of the whole run: once it is spent an archive gives none; a new budget
// starts afresh.
TEST(ArchiveDescription, NoneOnceTheRunsBudgetIsSpent) {
  cwtest::TempTree tree;
  WriteArchive(tree.Path("a.zip"), ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"FILE_ID.DIZ", kDiz}});
  cw::cordwain::SetReadingBudget(std::chrono::seconds(0));
  EXPECT_EQ(ArchiveDescription(tree.Path("a.zip")), "");
  cw::cordwain::SetReadingBudget(cw::cordwain::kReadingBudget);
  EXPECT_EQ(ArchiveDescription(tree.Path("a.zip")), kDiz);
}

// With --diz a built list holds each archive's description after its name, size and
// date; further lines stand under the first; a file without one keeps its bare name.
TEST_F(RunTest, DizDescribesTheArchivesOfABuiltList) {
  CdFile("dirs.txt", "Directory     Description\r\nGAMES         Games\r\n\r\n");
  tree.MakeDirs("cd/games");
  const std::string diz = "\x1b[1mTetris\x1b[0m 2.0  \r\n\r\nFalling \xDB blocks\x07\r\n" + std::string(60, 'L');
  WriteArchive(tree.Path("cd/games/tetris.zip"), ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE,
               {{"TETRIS.EXE", "MZ"}, {"FILE_ID.DIZ", diz}});
  WriteArchive(tree.Path("cd/games/chess.7z"), ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE,
               {{"desc.sdi", "Chess\n"}});
  WriteArchive(tree.Path("cd/games/bare.zip"), ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"README", "x"}});
  CdFile("games/go.arj", "\x60\xEA not read");  // ARJ: not looked into
  for (const char* name : {"tetris.zip", "chess.7z", "bare.zip"}) {
    std::string bytes = tree.Read(std::string("cd/games/") + name);
    CdFile(std::string("games/") + name, bytes);
  }
  auto size = [&](const char* name) { return static_cast<long>(tree.Read(std::string("cd/games/") + name).size()); };

  cwtest::Dialogue d;
  d.fileList = false;
  d.areaList = false;
  cwtest::RunOptions opts = Options(d.Text());
  opts.args = {"--diz"};
  cwtest::RunResult r = cwtest::RunProgram(CORDWAIN_BINARY, opts);
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  std::string under(std::string("tetris.zip ").size() + 20, ' ');
  EXPECT_EQ(Out("001.BBS"), "\r\n CD001   Games\r\n\r\n" +
                                cwtest::CrLf({"bare.zip " + cwtest::Stamp(size("bare.zip")),
                                              "chess.7z " + cwtest::Stamp(size("chess.7z")) + "Chess",
                                              "go.arj " + cwtest::Stamp(size("go.arj")),
                                              "tetris.zip " + cwtest::Stamp(size("tetris.zip")) + "Tetris 2.0", " ",
                                              under + "Falling \xDB blocks", under + std::string(45, 'L'), ""}));

  // The same CD as an image: the archives are read through the image drive alike.
  const std::string fromTree = Out("001.BBS");
  std::filesystem::remove_all(tree.Path("out/CDROM"));
  ASSERT_EQ(std::system(("xorriso -as mkisofs -quiet -R -J -o '" + tree.Path("cd.iso") + "' '" + tree.Path("cd") +
                         "' 2>/dev/null")
                            .c_str()),
            0);
  cwtest::RunOptions onImage = opts;
  onImage.env["DOS_DRIVE_D"] = tree.Path("cd.iso");
  r = cwtest::RunProgram(CORDWAIN_BINARY, onImage);
  ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
  EXPECT_EQ(Out("001.BBS"), fromTree);

  // Without the option the same directory gives the bare names, as it always did.
  std::filesystem::remove_all(tree.Path("out/CDROM"));
  opts.args.clear();
  r = cwtest::RunProgram(CORDWAIN_BINARY, opts);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(Out("001.BBS"), "\r\n CD001   Games\r\n\r\n" +
                                cwtest::CrLf({"bare.zip " + cwtest::Stamp(size("bare.zip")),
                                              "chess.7z " + cwtest::Stamp(size("chess.7z")),
                                              "go.arj " + cwtest::Stamp(size("go.arj")),
                                              "tetris.zip " + cwtest::Stamp(size("tetris.zip")), ""}));
}

// The run's budget of reading, end to end: a CD of slow archives spends it within the
// first directory; the archives after it, there and in the next directory, keep their
// bare names, the run goes on to its end, and the console says so once. Before the
// budget a CD of a thousand such archives would have taken its full time over each.
TEST_F(RunTest, DizStopsReadingArchivesOnceTheRunsBudgetIsSpent) {
  CdFile("dirs.txt", "Directory     Description\r\nGAMES         Games\r\nMORE          More\r\n\r\n");
  tree.MakeDirs("made");
  auto described = [&](const std::string& name, const std::string& text) {
    WriteArchive(tree.Path("made/" + name), ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, {{"FILE_ID.DIZ", text}});
    return tree.Read("made/" + name);
  };
  CdFile("games/a.zip", described("a.zip", "First\r\n"));
  CdFile("games/z.zip", described("z.zip", "Last\r\n"));
  CdFile("more/m.zip", described("m.zip", "More\r\n"));
  // Each unpacks 7 MB of zeros before its description: inside the bound of one archive,
  // some milliseconds each.
  WriteArchive(tree.Path("made/slow.tbz"), ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2,
               {{"ZEROS", std::string(7u << 20, '\0')}, {"FILE_ID.DIZ", "Slow\r\n"}});
  const std::string slow = tree.Read("made/slow.tbz");
  for (int i = 10; i < 40; ++i) CdFile("games/s" + std::to_string(i) + ".tbz", slow);

  const std::string kSaid =
      "--diz: the 0.1 seconds of archive reading are spent; the lists built from here on have no descriptions.\r\n";
  struct Case {
    const char* seconds;
    std::string first;  // what A.ZIP's line holds behind its name
    std::string said;
  };
  const Case cases[] = {
      {"0.1", "First", kSaid},
      {"0", "", "--diz: the 0 seconds of archive reading are spent; the lists built from here on have no descriptions.\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(tree.Path("out/CDROM"));
    cwtest::Dialogue d;
    d.fileList = false;
    d.areaList = false;
    d.sizeDate = false;
    cwtest::RunOptions opts = Options(d.Text());
    opts.args = {"--diz"};
    opts.env[cw::cordwain::kReadingBudgetVariable] = c.seconds;
    cwtest::RunResult r = cwtest::RunProgram(CORDWAIN_BINARY, opts);
    ASSERT_EQ(r.exitCode, 0) << r.output << r.errors;
    std::string games = Out("001.BBS");
    EXPECT_TRUE(games.starts_with("\r\n CD001   Games\r\n\r\na.zip " + c.first + "\r\n")) << c.seconds << games;
    EXPECT_NE(games.find("\r\nz.zip \r\n"), std::string::npos) << games;
    EXPECT_EQ(Out("002.BBS"), "\r\n CD002   More\r\n\r\nm.zip \r\n\r\n");
    std::size_t at = r.output.find(c.said);
    EXPECT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("--diz:", at + 1), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Installation complete"), std::string::npos) << r.output;
  }
}

}  // namespace
