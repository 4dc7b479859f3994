/*
 * Gives each test its own directory under the system's temporary one and resolves relative names
 * against it. The constructor and Write throw on failure, while the destructor collects errors in
 * a code so that clean-up doesn't throw.
 */
#include "testing/temp_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace cwtest {

TempTree::TempTree() {
  std::string pattern = (fs::temp_directory_path() / "cwtest-XXXXXX").string();
  // mkdtemp replaces the X's inside the string's own buffer, so pattern holds the real name
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

TempTree::~TempTree() {
  std::error_code ec;
  // Tests make read-only directories; give write permission back so removal works.
  for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Permissions are added before the iterator steps on, because that step opens the directory.
    // Links are left out since the change would reach their target, perhaps outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The walk visits only what lies below the root, so the root needs its own call.
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(root_, ec);
}

std::string TempTree::Path(const std::string& relative) const { return root_ + "/" + relative; }

void TempTree::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = Path(relative);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void TempTree::MakeDirs(const std::string& relative) const { fs::create_directories(Path(relative)); }

std::string TempTree::Read(const std::string& relative) const { return ReadHostFile(Path(relative)); }

bool TempTree::Exists(const std::string& relative) const {
  std::error_code ec;
  return fs::exists(Path(relative), ec);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that failed to open yields no characters, which gives the empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace cwtest
