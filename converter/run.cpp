#include "converter/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>

#include "converter/line_format.h"
#include "support/console_text.h"
#include "support/host.h"
#include "support/host_outputs.h"
#include "support/paths.h"
#include "support/runtime.h"
#include "support/short_string.h"

namespace quillon {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The area list goes out in pieces of this size.
constexpr std::size_t kOutputPiece = 64 * 1024;

// The usage rows as the converter has always shown them (the spaces at the starts of
// the rows are part of the text).
constexpr std::string_view kUsageRows[] = {
    " FileArea.CTL to FileArea.MEC converter.",
    " Both 2.xx and 3.xx .CTL files are supported",
    "",
    " USAGE : quillon <filearea.ctl> <quillon.mec> [/A] [/S] [/MSG] [\"format\"]",
    "    /A       :  Include access permissions in area list.",
    "                ie. only display areas to users who can access them.",
    "    /S       :  Sort areas by tag.   /SD  sort by description.",
    "    /MSG     :  do message areas, not file areas.",
    "    \"format\" :  format of lines.",
    "                Default:[lightmagenta]%N:10 [gray]... [cyan]%D",
    "                %N  : inserts Area Name/Tag.",
    "                %D  : inserts Area Description",
    "                %A  : inserts Access level (eg. Normal Extra...)",
    "                %K  : inserts Access Keys.",
    "",
    "                The \":10\" in the default adds spaces to the right of",
    "                the item inserted to make it exactly 10 chars long.",
    "                A negative value would add spaces, but not shorten it.",
    "                adding \":L\",\":R\" or \":C\" would cause left, right or centre",
    "                justification.",
    " EG.",
    "quillon filearea.ctl misc\\filearea.mec /A \"[red]%N:15:R [green]-[yellow] %D:40\"",
};

// The file names are used whole. DOS cut a name to 79 characters when it opened the
// file; Linux paths are often longer, and a cut name would open, or create and
// overwrite, some other file than the one named.
std::string FileName(int argument) { return cw::PositionalArgument(argument); }

}  // namespace

std::string BannerText() {
  return "Quillon " CORDWAIN_VERSION_TEXT " - Maximus area control file to MECCA area-list converter" +
         std::string(kLineEnd);
}

std::string UsageText() {
  std::string text;
  for (std::size_t i = 0; i < std::size(kUsageRows); ++i) {
    if (i > 0) text += kLineEnd;  // every row but the last ends its line
    text += kUsageRows[i];
  }
  return text;
}

void WriteBanner() { cw::ConsoleOut().Write(BannerText()); }

void EndWithUsage() {
  cw::ConsoleOut().Write(UsageText());
  cw::ExitProgram(0);
}

void ReadCommandLine(ConverterOptions& options, AreaEntries& entries) {
  ReadSwitches(options);
  entries.SetOrder(options.sorted, options.sortByDescription);
  options.lineFormat = ProgramLineFormat();
}

void OpenControlFile(cw::TextFile& control) {
  int fd = -1;
  const int code = cw::host::OpenUserInput(FileName(1), &fd);
  if (code != 0) {
    cw::NoteFailure(cw::FileOperation::kOpenRead, FileName(1), code, errno);
    cw::RunError(code);
  }
  control.Bind(FileName(1));
  control.AttachDescriptor(fd, false);
  // The output is written only after the control file has been read, over whatever
  // the name holds: named after the control file (as DOS names are, in any letter case,
  // or through a link), it would replace the very file it was made from.
  if (cw::host::NamesOpenFile(FileName(2), FileName(1), fd)) {
    cw::RunErrorSaying("the output " + FileName(2) + " is the control file " + FileName(1) + "; nothing was written.",
                       cw::kAccessDenied);
  }
}

void CloseControlFile(cw::TextFile& control) {
  const int fd = control.Descriptor();
  control.Close(cw::Io::kChecked);
  const int code = cw::host::CloseFile(fd);
  if (code != 0) {
    cw::NoteFailure(cw::FileOperation::kClose, FileName(1), code, errno);
    cw::RunError(code);
  }
}

void AnnounceRun(const ConverterOptions& options) {
  cw::TextFile& console = cw::ConsoleOut();
  // The names are shown as typed, not as the host paths they map to; a name taken from
  // a CD can hold control bytes, which are shown, not sent to the terminal.
  console.Write("Creating " + cw::ShownOnConsole(FileName(2)) + " from " + cw::ShownOnConsole(FileName(1)) + "." +
                std::string(kLineEnd));
  // No line end: the format line continues this console line.
  if (options.sorted) console.Write("Sorting.    ");
  console.Write("Using format \"" + options.lineFormat.str() + "\"" + std::string(kLineEnd));
}

namespace {

// The count shown after each wanted area, counted up in its decimal digits: one
// console text per area, made without a number conversion or a heap string.
class CountText {
 public:
  void Next() {
    std::size_t i = digits_.size();
    while (i > 0 && digits_[i - 1] == '9') digits_[--i] = '0';
    if (i == 0) {
      digits_.insert(digits_.begin(), '1');
    } else {
      ++digits_[i - 1];
    }
  }
  std::string_view Digits() const { return digits_; }

 private:
  std::string digits_ = "0";
};

// The console text of the area loop gathers here and goes out in large pieces.
constexpr std::size_t kConsoleChunk = 32 * 1024;

}  // namespace

template <class Lines>
AreaTally ReadAreas(Lines& lines, ConverterOptions& options, AreaEntries& entries, cw::TextFile& console) {
  AreaTally tally;
  CountText count;
  std::string text;
  text.reserve(kConsoleChunk + 256);
  while (!lines.AtEnd()) {
    // The last area's texts have been copied into the list: its lines may go.
    lines.Forget();
    const AreaHeader header = ReadAreaHeader(lines);
    if (header.tag.empty()) continue;
    ++tally.read;
    if (!IsWantedKind(header.kind, options)) {
      ++tally.otherKind;
      continue;
    }
    ++options.areaCount;
    count.Next();
    // A lone CR: each count overwrites the one before on the same console line.
    text.append(count.Digits()).append(" Areas\r");
    tally.countShown = true;
    const AreaBody body = ReadAreaBody(lines, header.kind, options);
    // An area without an access line is counted but not listed.
    if (!body.accessSeen) {
      ++(header.kind == AreaKind::kArea ? tally.withoutAccess2 : tally.withoutAccess3);
    } else if (entries.Insert(AreaView{header.tag, body.accessLevel, body.accessKeys, body.description})) {
      ++tally.listed;
    } else {
      ++tally.overflow;
      text.append(OverflowReport()).append(kLineEnd);
      tally.countShown = false;
    }
    if (text.size() >= kConsoleChunk) {
      console.Write(text);
      text.clear();
    }
  }
  console.Write(text);
  return tally;
}

template AreaTally ReadAreas<MemoryLines>(MemoryLines&, ConverterOptions&, AreaEntries&, cw::TextFile&);
template AreaTally ReadAreas<StreamLines>(StreamLines&, ConverterOptions&, AreaEntries&, cw::TextFile&);

std::string LeftOutText(const AreaTally& tally, const ConverterOptions& options) {
  if (tally.listed >= tally.read) return {};
  std::string text = "Left out " + cw::NumberText(tally.read - tally.listed) + " of " + cw::NumberText(tally.read) +
                     (tally.read == 1 ? " area:" : " areas:");
  bool first = true;
  auto reason = [&](long long n, std::string_view one, std::string_view many, std::string_view what) {
    if (n == 0) return;
    text += first ? " " : ", ";
    text += cw::NumberText(n);
    text += n == 1 ? one : many;
    text += what;
    first = false;
  };
  // Maximus 2.xx reads the file side of an Area block from FileAccess and the message
  // side from MsgAccess; an area list made from an older file with only "Access" lines
  // comes out empty, and this line is the sysop's clue why.
  reason(tally.withoutAccess2, " has", " have", options.messageAreas ? " no MsgAccess line" : " no FileAccess line");
  reason(tally.withoutAccess3, " has", " have", " no ACS line");
  if (options.messageAreas) {
    reason(tally.otherKind, " is a file area", " are file areas", " (listed without /MSG)");
  } else {
    reason(tally.otherKind, " is a message area", " are message areas", " (listed with /MSG)");
  }
  reason(tally.overflow, " is", " are",
         " past the list's limit of " + cw::NumberText(static_cast<long long>(AreaEntries::kMaxEntries)));
  return text + ".";
}

void ReadAllAreas(cw::TextFile& control, ConverterOptions& options, AreaEntries& entries) {
  StreamLines lines(control.Descriptor());
  cw::TextFile& console = cw::ConsoleOut();
  const AreaTally tally = ReadAreas(lines, options, entries, console);
  const std::string leftOut = LeftOutText(tally, options);
  if (leftOut.empty()) return;
  // The count ended with a lone CR; a LF keeps it on its own line above this one.
  console.Write((tally.countShown ? "\n" : "") + leftOut + std::string(kLineEnd));
}

void AppendAreaList(std::string& out, const ConverterOptions& options, const AreaEntries& entries,
                    const std::function<void(std::string&)>& flush) {
  out.append("[CLS]");
  const CompiledFormat format(options.lineFormat, options);
  for (std::size_t i = 0; i < entries.Count(); ++i) {
    format.AppendLine(out, entries.At(i));
    out.append(kLineEnd);
    if (flush && out.size() >= kOutputPiece) flush(out);
  }
}

void WriteAreaList(const ConverterOptions& options, const AreaEntries& entries) {
  // The output is the file its user names, opened as the shell's ">" opens one: DOS
  // deleted and created it, which here would put a plain file in the place of a link
  // or of a device such as /dev/stdout. A regular file is written under a temporary
  // name beside it and put in place only when every line is out, so that a full disk
  // or a file-size limit leaves the earlier list as it was. The console's text goes out
  // first, so that an output on standard output follows it.
  cw::ConsoleOut().Flush(cw::Io::kChecked);
  static cw::host::UserOutput output;
  int code = cw::host::OpenUserOutputStaged(FileName(2), &output);
  if (code != 0) {
    cw::NoteFailure(cw::FileOperation::kCreate, FileName(2), code, errno);
    cw::RunError(code);
  }
  // Any way out before the end (a failed write, exhausted memory) takes the temporary
  // file away again.
  cw::InstallExitAction([] { cw::host::AbandonUserOutput(&output); });
  const int fd = output.fd;
  // The lines go out in pieces of one reused buffer.
  std::string piece;
  piece.reserve(kOutputPiece + 2 * 1024);
  const auto write = [fd](std::string& text) {
    const int written = cw::host::WriteBytes(fd, text.data(), text.size());
    if (written != 0) {
      cw::NoteFailure(cw::FileOperation::kWrite, FileName(2), written, errno);
      cw::RunError(written);
    }
    text.clear();
  };
  AppendAreaList(piece, options, entries, write);
  write(piece);
  code = cw::host::FinishUserOutput(&output);
  if (code != 0) {
    cw::NoteFailure(cw::FileOperation::kClose, FileName(2), code, errno);
    cw::RunError(code);
  }
}

}  // namespace quillon
