#include "converter/control_reader.h"

#include <algorithm>

namespace quillon {
namespace {

constexpr char kCtrlZ = 26;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True when `word` upper-cased equals `upper` (an upper-case keyword).
bool IsKeyword(std::string_view word, std::string_view upper) {
  if (word.size() != upper.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (cw::UpCase(word[i]) != upper[i]) return false;
  }
  return true;
}

// The first word of a line "begins with" a body keyword: longer first words such as
// ACSX, DESCRIPTION or FILEINFOS count too.
bool BeginsWithKeyword(std::string_view word, std::string_view upper) {
  return word.size() >= upper.size() && IsKeyword(word.substr(0, upper.size()), upper);
}

}  // namespace

bool MemoryLines::AtEnd() { return pos_ >= bytes_.size() || bytes_[pos_] == kCtrlZ; }

void MemoryLines::ReadLine(std::string& line) {
  const std::size_t start = pos_;
  while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n' && bytes_[pos_] != kCtrlZ) {
    ++pos_;
  }
  // Cut at 255; the rest of the line has been passed over already.
  line.assign(bytes_.substr(start, std::min(pos_ - start, cw::kShortMax)));
  if (pos_ < bytes_.size() && bytes_[pos_] == '\r') {
    ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  } else if (pos_ < bytes_.size() && bytes_[pos_] == '\n') {
    ++pos_;
  }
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

AreaHeader ReadAreaHeader(LineSource& lines) {
  AreaHeader header;
  do {
    const KeywordView split = SplitKeywordView(lines.NextLine());
    // The whole first word must match: AREAS or FILEAREA2 open no area.
    if (IsKeyword(split.keyword, "AREA")) {
      header.kind = AreaKind::kArea;
    } else if (IsKeyword(split.keyword, "MSGAREA")) {
      header.kind = AreaKind::kMsgArea;
    } else if (IsKeyword(split.keyword, "FILEAREA")) {
      header.kind = AreaKind::kFileArea;
    }
    if (header.kind != AreaKind::kNone) header.tag = split.rest;
  } while (header.kind == AreaKind::kNone && !lines.AtEnd());
  return header;
}

AreaBody ReadAreaBody(LineSource& lines, AreaKind kind, ConverterOptions& options) {
  std::string_view accessKeyword = "ACS";
  std::string_view descriptionKeyword = "DESC";
  if (kind == AreaKind::kArea) {
    // One 2.xx block carries both sides of an area; /MSG picks the message side.
    accessKeyword = options.messageAreas ? "MSGACCESS" : "FILEACCESS";
    descriptionKeyword = options.messageAreas ? "MSGINFO" : "FILEINFO";
  } else {
    options.acsDialect = true;
  }
  AreaBody body;
  KeywordView split;
  do {
    split = SplitKeywordView(lines.NextLine());
    if (BeginsWithKeyword(split.keyword, accessKeyword)) {
      const std::size_t slash = split.rest.find('/');
      if (slash == std::string_view::npos) {
        body.accessLevel = split.rest;
        body.accessKeys = std::string_view();
      } else {
        body.accessLevel = split.rest.substr(0, slash);
        body.accessKeys = split.rest.substr(slash + 1);
      }
      body.accessSeen = true;
    } else if (BeginsWithKeyword(split.keyword, descriptionKeyword)) {
      body.description = split.rest;
    }
  } while (!IsKeyword(split.keyword, "END") && !lines.AtEnd());
  return body;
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
