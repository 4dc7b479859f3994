/*
 * Cuts a control file into lines with two readers that follow the same rules, and settles which
 * body keywords and area kinds count in a run. StreamLines keeps one current block, with `pos_` at
 * the next unread byte and `filled_` just behind the last one read; the functions here take over
 * when its inline paths cannot answer from that block alone. Only Fill reads or replaces the
 * block, and it may move the unfinished line, so offsets taken before it can be stale. Blocks left
 * behind wait in `seen_` until Forget passes them to `spare_`.
 */
#include "converter/control_reader.h"

#include <algorithm>

#include "support/host.h"
#include "support/runtime.h"

namespace quillon {
namespace {

constexpr char kCtrlZ = 26;

}  // namespace

bool MemoryLines::AtEnd() const { return pos_ >= bytes_.size() || bytes_[pos_] == kCtrlZ; }

// A Ctrl-Z is never stepped over, so from there on each call gives an empty line and AtEnd stays
// true.
std::string_view MemoryLines::NextLine() {
  const std::size_t start = pos_;
  while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n' && bytes_[pos_] != kCtrlZ) {
    ++pos_;
  }
  // Cut at 255; the rest of the line has been passed over already.
  const std::string_view line = bytes_.substr(start, std::min(pos_ - start, cw::kShortMax));
  if (pos_ < bytes_.size() && bytes_[pos_] == '\r') {
    ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  } else if (pos_ < bytes_.size() && bytes_[pos_] == '\n') {
    ++pos_;
  }
  return line;
}

StreamLines::StreamLines(int fd, std::size_t blockSize) : fd_(fd), blockSize_(std::max<std::size_t>(blockSize, 512)) {}

bool StreamLines::Fill(std::size_t& keep) {
  if (ended_) return false;
  // Also true on the first call, when both are 0. After an overlong line was cut, `filled_` lies
  // before the block's end, and the next read overwrites the dropped characters instead.
  if (filled_ == block_.size) {
    // A new block, with the unfinished line (at most 255 characters of it are kept)
    // copied to its start. The old block is kept while views into it may be in use.
    const std::size_t carried = filled_ - keep;
    Block next;
    // A reused block must have half a block free behind the carried text: 255 carried with blocks
    // of 512 needs 255 + 256 = 511, which fits.
    if (!spare_.empty() && spare_.back().size >= carried + blockSize_ / 2) {
      next = std::move(spare_.back());
      spare_.pop_back();
    } else {
      next.size = std::max(blockSize_, 2 * carried);
      next.data.reset(new char[next.size]);
    }
    if (carried > 0) std::memcpy(next.data.get(), block_.data.get() + keep, carried);
    if (block_.data) seen_.push_back(std::move(block_));
    block_ = std::move(next);
    pos_ = pos_ >= keep ? pos_ - keep : 0;
    keep = 0;
    filled_ = carried;
  }
  const long n = cw::host::ReadBytes(fd_, block_.data.get() + filled_, block_.size - filled_);
  if (n < 0) cw::RunError(static_cast<int>(-n));
  if (n == 0) {
    ended_ = true;
    return false;
  }
  const char* fresh = block_.data.get() + filled_;
  if (const void* ctrlZ = std::memchr(fresh, kCtrlZ, static_cast<std::size_t>(n))) {
    // A Ctrl-Z ends the text; nothing behind it is read.
    filled_ += static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - fresh);
    // True even when the Ctrl-Z came first and nothing was added, so a caller has to compare
    // `pos_` with `filled_` again.
    ended_ = true;
    return true;
  }
  filled_ += static_cast<std::size_t>(n);
  return true;
}

void StreamLines::TakePendingLf() {
  if (!pendingCr_) return;
  std::size_t keep = pos_;
  if (pos_ == filled_) Fill(keep);
  if (pos_ < filled_ && block_.data[pos_] == '\n') ++pos_;
  pendingCr_ = false;
}

bool StreamLines::AtEndAfterReading() {
  // If a block ends in the CR of the last line and only its LF follows, taking that LF first keeps
  // it from counting as one more, empty line.
  TakePendingLf();
  while (pos_ == filled_) {
    std::size_t keep = pos_;
    if (!Fill(keep)) return true;
  }
  return false;
}

std::string_view StreamLines::NextLineAfterReading() {
  if (AtEnd()) return {};
  std::size_t start = pos_;
  std::size_t end = LineEnd(start);
  while (end == filled_ && !ended_) {
    // No line end read yet: of the line only its first 255 characters are kept.
    if (filled_ - start > cw::kShortMax) filled_ = start + cw::kShortMax;
    const std::size_t scanned = filled_ - start;
    if (!Fill(start)) break;
    end = LineEnd(start + scanned);
  }
  // When Fill gave nothing more, `end` still has its old value: 300 characters from offset 0
  // without a line end were cut to 255, leaving `end` 45 too far.
  if (end > filled_) end = filled_;
  const std::string_view line(block_.data.get() + start, std::min(end - start, cw::kShortMax));
  pos_ = end;
  if (pos_ < filled_ && block_.data[pos_++] == '\r') TakeLfAfterCr();
  return line;
}

void StreamLines::Forget() {
  for (Block& block : seen_) spare_.push_back(std::move(block));
  seen_.clear();
}

KeywordView SplitKeywordView(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::size_t wordStart = i;
  while (i < line.size() && !IsBlank(line[i])) ++i;
  KeywordView result;
  result.keyword = line.substr(wordStart, i - wordStart);
  while (i < line.size() && IsBlank(line[i])) ++i;
  std::size_t end = line.size();
  while (end > i && IsBlank(line[end - 1])) --end;
  result.rest = line.substr(i, end - i);
  return result;
}

KeywordLine SplitKeyword(std::string_view line) {
  const KeywordView split = SplitKeywordView(line);
  return KeywordLine{cw::UpperText(split.keyword), cw::ShortString(split.rest)};
}

// Only `word` is folded, so a `keyword` holding a small letter would match nothing.
bool IsKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (cw::UpCase(word[i]) != keyword[i]) return false;
  }
  return true;
}

// The views point at string literals and so outlive the call.
BodyKeywords BodyKeywordsOf(AreaKind kind, const ConverterOptions& options) {
  if (kind != AreaKind::kArea) return {"ACS", "DESC"};
  // One 2.xx block carries both sides of an area; /MSG picks the message side.
  return options.messageAreas ? BodyKeywords{"MSGACCESS", "MSGINFO"} : BodyKeywords{"FILEACCESS", "FILEINFO"};
}

bool IsWantedKind(AreaKind kind, const ConverterOptions& options) {
  switch (kind) {
    case AreaKind::kArea: return true;
    case AreaKind::kFileArea: return !options.messageAreas;
    case AreaKind::kMsgArea: return options.messageAreas;
    case AreaKind::kNone: return false;
  }
  return false;
}

}  // namespace quillon
