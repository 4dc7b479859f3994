// A temporary directory tree for one test, removed again when the test ends.
#pragma once

#include <string>

namespace cwtest {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  /// The tree's root on the host, without a trailing slash.
  const std::string& Root() const { return root_; }
  /// Root + "/" + relative path.
  std::string Path(const std::string& relative) const;
  /// Writes a file (making the directories on the way) with exactly these bytes.
  void Write(const std::string& relative, const std::string& bytes) const;
  /// Makes a directory and those on the way.
  void MakeDirs(const std::string& relative) const;
  /// The bytes of a file; "" when it does not exist (see `Exists`).
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::string root_;
};

/// The bytes of any host file ("" when it cannot be read).
std::string ReadHostFile(const std::string& path);

}  // namespace cwtest
