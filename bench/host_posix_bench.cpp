// Size-and-date lookups of 20,000 names in one directory of 20,000 files, through the
// find operations with exact and with case-differing names and in a directory opened
// once, next to plain stat calls on the same names.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORDWAIN_BENCHMARKS=ON
//   cmake --build build/bench --target host_bench && build/bench/bench/host_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host.h"
#include "support/paths.h"

namespace {

constexpr int kFiles = 20000;

struct Directory {
  std::string root;
  std::vector<std::string> hostPaths, exactNames, upperNames;

  Directory() {
    char pattern[] = "/tmp/cw-bench-XXXXXX";
    root = mkdtemp(pattern);
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "file%05d.dat", i);
      std::string path = root + "/" + name;
      int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd >= 0) {
        if (write(fd, name, 12) < 0) std::abort();
        close(fd);
      }
      hostPaths.push_back(path);
      exactNames.push_back(std::string("B:\\") + name);
      std::snprintf(name, sizeof name, "FILE%05d.DAT", i);
      upperNames.push_back(std::string("B:\\") + name);
    }
    setenv("DOS_DRIVE_B", root.c_str(), 1);
  }
  ~Directory() { std::filesystem::remove_all(root); }
};

Directory& Tree() {
  static Directory d;
  return d;
}

void Lookups(benchmark::State& state, const std::vector<std::string>& names, bool coldIndex) {
  for (auto _ : state) {
    if (coldIndex) cw::host::ForgetDirectory("");
    std::uint64_t sum = 0;
    for (const auto& n : names) {
      cw::SearchRecord rec;
      cw::FindFirstEntry(n, 0x21, rec);
      if (cw::LastFindError() != 0) state.SkipWithError("not found");
      sum += rec.size + rec.packedTime;
      cw::EndFind(rec);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

void BM_PlainStat(benchmark::State& state) {
  const auto& paths = Tree().hostPaths;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const auto& p : paths) {
      struct stat st {};
      if (stat(p.c_str(), &st) != 0) state.SkipWithError("stat failed");
      sum += static_cast<std::uint64_t>(st.st_size + st.st_mtime);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}

void BM_FindExactName(benchmark::State& state) { Lookups(state, Tree().exactNames, false); }
void BM_FindCaseDifferingName(benchmark::State& state) { Lookups(state, Tree().upperNames, false); }
// The same with the directory's index built anew in every round: one listing of the
// 20,000 names plus the lookups.
void BM_FindCaseDifferingNameColdIndex(benchmark::State& state) { Lookups(state, Tree().upperNames, true); }

// As cordwain looks up an area's listed files: the directory opened once, each name
// looked up in it (case-differing names, as on a CD whose lists are in upper case).
void BM_FindInOpenDirectory(benchmark::State& state) {
  const auto& names = Tree().upperNames;
  for (auto _ : state) {
    cw::host::DirectoryHandle dir;
    if (dir.Open("B:\\") != 0) state.SkipWithError("cannot open");
    std::uint64_t sum = 0;
    for (const auto& n : names) {
      cw::host::DirEntry e;
      if (dir.FindFirst(std::string_view(n).substr(3), 0x21, &e) != 0) state.SkipWithError("not found");
      sum += e.size + e.packedTime;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}

BENCHMARK(BM_PlainStat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindInOpenDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindExactName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCaseDifferingName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindCaseDifferingNameColdIndex)->Unit(benchmark::kMillisecond);

}  // namespace
