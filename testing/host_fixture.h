// A temporary tree mounted as drive D for the host layer's tests, with the environment
// and the working directory put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/host.h"
#include "testing/temp_tree.h"

namespace cwtest {

// Changes environment variables for one test and puts them back on destruction. The first change
// of a name records its old value, and nullopt marks a name that was not set, so it is removed
// again instead of being left empty.
class ScopedEnv {
 public:
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    tzset();
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    setenv(name.c_str(), value.c_str(), 1);
    // The C library keeps the zone it last read from TZ, so a new value needs tzset to take
    // effect.
    if (name == "TZ") tzset();
  }
  void Unset(const std::string& name) {
    Save(name);
    unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    // Only the first save counts. DOS_DRIVE_D is unset and then set in SetUp, yet the value from
    // before both is the one restored.
    if (saved_.count(name)) return;
    const char* v = std::getenv(name.c_str());
    saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::filesystem::current_path();
    for (char l = 'A'; l <= 'Z'; ++l) env_.Unset(std::string("DOS_DRIVE_") + l);
    env_.Set("DOS_DRIVE_D", tree_.Root());
    env_.Set("TZ", "UTC");
    env_.Unset("TEMP");
    cw::host::ForgetDirectory("");
    cw::host::ClearInjectedFailures();
  }
  void TearDown() override {
    std::filesystem::current_path(cwd_);
    cw::host::ForgetDirectory("");
    cw::host::ClearInjectedFailures();
  }

  TempTree tree_;
  // Destroyed before tree_, as members go in reverse order, so DOS_DRIVE_D stops naming the tree
  // first.
  ScopedEnv env_;
  std::filesystem::path cwd_;
};

}  // namespace cwtest
