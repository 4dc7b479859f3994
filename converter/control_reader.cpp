#include "converter/control_reader.h"

#include <algorithm>

namespace quillon {
namespace {

constexpr char kCtrlZ = 26;

}  // namespace

bool MemoryLines::AtEnd() const { return pos_ >= bytes_.size() || bytes_[pos_] == kCtrlZ; }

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

ImageLines::ImageLines(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find(kCtrlZ))) {}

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

bool IsKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (cw::UpCase(word[i]) != keyword[i]) return false;
  }
  return true;
}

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
