#include "converter/control_reader.h"

namespace quillon {
namespace {

constexpr char kCtrlZ = 26;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The keyword of a line "begins with" a body keyword: longer first words such as ACSX,
// DESCRIPTION or FILEINFOS count too.
bool BeginsWith(const cw::ShortString& keyword, std::string_view start) {
  return std::string_view(keyword).substr(0, start.size()) == start;
}

}  // namespace

bool MemoryLines::AtEnd() { return pos_ >= bytes_.size() || bytes_[pos_] == kCtrlZ; }

cw::ShortString MemoryLines::ReadLine() {
  std::string_view line;
  const std::size_t start = pos_;
  while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n' && bytes_[pos_] != kCtrlZ) {
    ++pos_;
  }
  line = bytes_.substr(start, pos_ - start);
  if (pos_ < bytes_.size() && bytes_[pos_] == '\r') {
    ++pos_;
    if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  } else if (pos_ < bytes_.size() && bytes_[pos_] == '\n') {
    ++pos_;
  }
  return cw::ShortString(line);  // cut at 255; the rest of the line is already passed
}

KeywordLine SplitKeyword(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  const std::size_t wordStart = i;
  while (i < line.size() && !IsBlank(line[i])) ++i;
  KeywordLine result;
  result.keyword = cw::UpperText(line.substr(wordStart, i - wordStart));
  while (i < line.size() && IsBlank(line[i])) ++i;
  std::size_t end = line.size();
  while (end > i && IsBlank(line[end - 1])) --end;
  result.rest = line.substr(i, end - i);
  return result;
}

AreaHeader ReadAreaHeader(LineSource& lines) {
  AreaHeader header;
  do {
    KeywordLine split = SplitKeyword(lines.ReadLine());
    // The whole first word must match: AREAS or FILEAREA2 open no area.
    if (split.keyword == "AREA") {
      header.kind = AreaKind::kArea;
    } else if (split.keyword == "MSGAREA") {
      header.kind = AreaKind::kMsgArea;
    } else if (split.keyword == "FILEAREA") {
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
  KeywordLine split;
  do {
    split = SplitKeyword(lines.ReadLine());
    if (BeginsWith(split.keyword, accessKeyword)) {
      const std::size_t slash = std::string_view(split.rest).find('/');
      if (slash == std::string_view::npos) {
        body.accessLevel = split.rest;
        body.accessKeys = cw::ShortString();
      } else {
        body.accessLevel = std::string_view(split.rest).substr(0, slash);
        body.accessKeys = std::string_view(split.rest).substr(slash + 1);
      }
      body.accessSeen = true;
    } else if (BeginsWith(split.keyword, descriptionKeyword)) {
      body.description = split.rest;
    }
  } while (!(split.keyword == "END") && !lines.AtEnd());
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
