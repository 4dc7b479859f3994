// In-process fixture for the run's writers: its own settings and run state, a temporary
// tree mounted as drive D, and the outputs bound to files in it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "generator/banner.h"
#include "generator/cd_settings.h"
#include "generator/run_outputs.h"
#include "generator/staged_outputs.h"
#include "support/host.h"
#include "support/text_file.h"
#include "testing/process.h"
#include "testing/temp_tree.h"
#include "testing/text_lines.h"

namespace cwtest {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_DRIVE_D", tree.Path("cd").c_str(), 1);
    setenv("SOURCE_DATE_EPOCH", kFixedEpoch, 1);
    setenv("TZ", "UTC", 1);
    tzset();
    tree.MakeDirs("cd");
    tree.MakeDirs("out");
    cw::BindConsole();
    cw::cordwain::CdSettings& s = settings;
    s.ctlVersion = 2;
    s.cdDrive = cw::ShortString("D:");
    s.nameIsPath = true;
    s.fileListName = cw::ShortString("Files.BBS");
    s.areaPrefix = cw::ShortString("CD");
    s.padSize = 3;
    s.access = cw::ShortString("Normal/SC");
    s.outputDir = cw::ShortString(OutDir());
    run.scratchFileName = tree.Path("SCRATCH");
    // A font of our own: every code drawn as its top row lit (0xFF) and the rest dark,
    // so each banner cell shows as four characters the tests can recognise.
    cw::cordwain::Font().bytes.assign(2048, 0);
    for (int c = 0; c < 256; ++c) cw::cordwain::Font().bytes[8 * c] = 0xFF;
    cw::cordwain::Font().loaded = true;
    cw::IoResult();
    Forget();
  }
  void TearDown() override {
    cw::cordwain::ForEachOutputFile(run, [](cw::TextFile& f) {
      if (f.IsOpen()) f.Close(cw::Io::kUnchecked);
    });
    cw::IoResult();
    cw::cordwain::DiscardStagedOutputs();
    cw::cordwain::ReleaseBannerFont();
    unsetenv("DOS_DRIVE_D");
  }

  /// outputDir as the dialogue gives it: a host path ending with a backslash.
  std::string OutDir() const { return tree.Path("out") + "\\"; }

  /// The host layer keeps a name index of the directories it has listed; the tests
  /// change the tree behind its back, so they make it list the tree again.
  void Forget() const {
    cw::host::ForgetDirectory(std::filesystem::path(tree.Root()).parent_path().string());
    cw::host::ForgetDirectory(tree.Root());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root())) {
      if (entry.is_directory()) cw::host::ForgetDirectory(entry.path().string());
    }
  }

  /// Binds `file` to out/`name` and creates it.
  void Open(cw::TextFile& file, const std::string& name) {
    Forget();
    file.Bind(tree.Path("out/" + name));
    file.Create();
  }
  /// The outputs made so far put in place, as the run does at its end; then the bytes
  /// of out/`name` ("" when there is no such file, see `OutputExists`).
  std::string Output(const std::string& name) {
    cw::cordwain::CommitStagedOutputs();
    return tree.Read("out/" + name);
  }
  bool OutputExists(const std::string& name) {
    cw::cordwain::CommitStagedOutputs();
    return tree.Exists("out/" + name);
  }
  /// Closes `file` and gives the bytes of out/`name`.
  std::string Finish(cw::TextFile& file, const std::string& name) {
    file.Close();
    return tree.Read("out/" + name);
  }

  TempTree tree;
  cw::cordwain::CdSettings settings;
  cw::cordwain::RunState run;
};

}  // namespace cwtest
