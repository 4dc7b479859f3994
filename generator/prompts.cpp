#include "generator/prompts.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "generator/console_text.h"
#include "support/host.h"
#include "support/host_outputs.h"
#include "support/runtime.h"
#include "support/terminal.h"
#include "support/text_file.h"

namespace cw::cordwain {
namespace {

// Answers to number questions are read into a 20-character text, as the original's
// String[20] did: the rest of a longer line is dropped, so a long run of digits
// followed by garbage past column 20 still converts.
constexpr std::size_t kNumberAnswerMax = 20;

// Where the answers come from, and the answers kept for --save-answers.
struct AnswerSource {
  bool fromFile = false;
  std::string fileName;                           // as given on the command line
  std::vector<std::pair<int, std::string>> lines;  // the answer lines and their numbers
  std::size_t next = 0;
  int consoleLines = 0;  // lines read so far from standard input (a pipe or a file)
  int lastLine = 0;      // the line of the last answer
  std::string lastText;  // ... and its text
  std::string saveName;  // --save-answers, "" when not given
  std::vector<std::pair<std::string, std::string>> saved;  // question, answer
};

AnswerSource& Source() {
  static AnswerSource source;
  return source;
}

bool ConsoleIsTerminal() { return host::IsTerminal(0); }

// One line has been read from standard input (not a terminal: there lines are typed).
void CountConsoleLine(const std::string& text) {
  AnswerSource& a = Source();
  if (ConsoleIsTerminal()) return;
  a.lastLine = ++a.consoleLines;
  a.lastText = text;
}

// The answer given to `question` is kept for the saved answers; a question asked again
// (a wrong answer, a refused one) keeps only its last answer.
void Keep(std::string_view question, std::string_view answer) {
  auto& saved = Source().saved;
  if (!saved.empty() && saved.back().first == question) saved.pop_back();
  saved.emplace_back(std::string(question), std::string(answer));
}

void EndLine() { ConsoleOut().Write("\r\n", Io::kUnchecked); }

// The next answer line of the answers file; its end stops the program.
std::string NextFileLine(std::string_view question) {
  AnswerSource& a = Source();
  TextFile& out = ConsoleOut();
  if (a.next >= a.lines.size()) {
    if (!out.AtLineStart()) EndLine();
    int last = a.lines.empty() ? 0 : a.lines.back().first;
    out.WriteLine("The answers file " + a.fileName + " ended after line " + std::to_string(last) + " while \"" +
                      std::string(question) + "\" waited; stopping.",
                  Io::kUnchecked);
    ExitProgram(kExitInputEnded);
  }
  const auto& [number, text] = a.lines[a.next++];
  a.lastLine = number;
  a.lastText = text;
  return text;
}

// The answers file's line shown behind its prompt, as a terminal shows a typed one.
void Echo(std::string_view text) {
  ConsoleOut().Write(text, Io::kUnchecked);
  EndLine();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::int32_t> ConvertNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return std::nullopt;
  // The magnitude is gathered in 64 bits so that the range test sees the true value.
  std::uint64_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
      int d = HexDigit(text[i]);
      if (d < 0) return std::nullopt;
      magnitude = magnitude * 16 + static_cast<std::uint64_t>(d);
      if (magnitude > 0xFFFFFFFFu) return std::nullopt;
    }
    // A hexadecimal number is a 32-bit pattern: '$FFFFFFFF' is -1.
    auto bits = static_cast<std::uint32_t>(magnitude);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
    if (magnitude > 2147483648u) return std::nullopt;
  }
  if (negative) return static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude));
  if (magnitude > 2147483647u) return std::nullopt;
  return static_cast<std::int32_t>(magnitude);
}

std::optional<bool> StrictYesNo(std::string_view line) {
  std::string word;
  for (char c : line) word += UpCase(c);
  if (word == "Y" || word == "YES") return true;
  if (word == "N" || word == "NO") return false;
  return std::nullopt;
}

bool ReadYesNo(std::string_view prompt) {
  TextFile& out = ConsoleOut();
  out.Write(prompt, Io::kUnchecked);
  out.Write(" (Y/N)?", Io::kUnchecked);
  out.Flush(Io::kUnchecked);
  const std::string question = std::string(prompt) + " (Y/N)?";
  char key = 0;
  if (AnswersFromFile()) {
    std::string line = NextFileLine(question);
    std::optional<bool> yes = StrictYesNo(line);
    if (!yes) {
      Echo(line);
      RefuseStrictly(question, "it takes Y or N");
    }
    key = *yes ? 'Y' : 'N';
  } else {
    for (;;) {
      key = UpCase(ReadKey());
      // From a pipe or a file a key is the first character of a line.
      CountConsoleLine(std::string(1, key));
      if (key == 'Y' || key == 'N') break;
      // An extended key arrives as 0 and then its scan code; the scan code is dropped
      // here so that a function key whose code happens to be 'N' or 'Y' answers nothing.
      if (key == 0) ReadKey();
    }
  }
  out.WriteLine(std::string(1, key), Io::kUnchecked);
  Keep(question, std::string(1, key));
  return key == 'Y';
}

std::uint16_t ReadNumber(std::string_view prompt, std::string_view question) {
  TextFile& out = ConsoleOut();
  out.Write(prompt, Io::kUnchecked);
  out.Flush(Io::kUnchecked);
  if (question.empty()) question = prompt;
  if (AnswersFromFile()) {
    std::string line = NextFileLine(question);
    Echo(line);
    auto n = line.size() <= kNumberAnswerMax ? ConvertNumber(line) : std::nullopt;
    if (!n) RefuseStrictly(question, "it takes a whole number, with nothing before or after it");
    Keep(question, line);
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*n));
  }
  SaveCursor();
  std::size_t previousLength = 0;
  for (;;) {
    // On a terminal the wrong answer and its echo stay on the prompt line; the user
    // types the next one in the same place once it has been blanked.
    RestoreCursor();
    if (previousLength > 0) {
      out.Write(std::string(previousLength, ' '), Io::kUnchecked);
      out.Flush(Io::kUnchecked);
    }
    RestoreCursor();
    std::string answer;
    // On a terminal the line end is shown only once the answer is taken: the cursor
    // then stays on the prompt's row, which the saved position names also when that
    // row is the terminal's last (a line end there would scroll it up one).
    ReadAnswerHoldingLineEnd(answer, kNumberAnswerMax);
    CountConsoleLine(answer);
    previousLength = answer.size();
    if (auto n = ConvertNumber(answer)) {
      ShowHeldLineEnd();
      Keep(question, answer);
      return static_cast<std::uint16_t>(static_cast<std::uint32_t>(*n));
    }
  }
}

ShortString ReadTextDefault(const ShortString& defaultText, std::string_view question) {
  TextFile& out = ConsoleOut();
  if (!defaultText.empty()) {
    out.Write("[" + defaultText.str() + "] ", Io::kUnchecked);
    out.Flush(Io::kUnchecked);
  }
  ShortString line = ReadLineAnswer(question);
  return line.empty() ? defaultText : line;
}

ShortString ReadLineAnswer(std::string_view question) {
  if (AnswersFromFile()) {
    ConsoleOut().Flush(Io::kUnchecked);
    std::string line = NextFileLine(question);
    Echo(line);
    if (line.size() > kShortMax) {
      RefuseStrictly(question, "an answer holds at most " + std::to_string(kShortMax) + " characters");
    }
    Keep(question, line);
    return ShortString(line);
  }
  ShortString line = ConsoleIn().ReadLine();
  CountConsoleLine(line.str());
  Keep(question, line.str());
  return line;
}

void ReadAnswersFrom(const std::string& path) {
  AnswerSource& a = Source();
  int fd = -1;
  int code = host::OpenUserInput(path, &fd);
  if (code != 0) {
    NoteFailure(FileOperation::kOpenRead, path, code, errno);
    RunError(code);
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    long n = host::ReadBytes(fd, buffer, sizeof buffer);
    if (n < 0) {
      NoteFailure(FileOperation::kRead, path, static_cast<int>(-n), errno);
      RunError(static_cast<int>(-n));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  host::CloseFile(fd);
  a.fromFile = true;
  a.fileName = path;
  int number = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    ++number;
    // A file written on DOS ends its lines with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("#")) continue;
    a.lines.emplace_back(number, std::move(line));
  }
}

void SaveAnswersTo(const std::string& path) {
  AnswerSource& a = Source();
  // Looked at now, written only at the end: a run that stops before leaves a file of
  // that name as it was (it may be the answers file being read).
  host::HostPath mapped = host::MapPath(path);
  int code = mapped.code;
  if (code == 0) {
    HostPathFacts f = ProbeHostPath(mapped.path);
    if (!f.blocked.empty()) code = kPathNotFound;
    else if (f.exists && (f.isDirectory || !f.writable)) code = kAccessDenied;
    else if (!f.exists && !f.parentWritable) code = kAccessDenied;
  }
  if (code != 0) {
    NoteFailure(FileOperation::kCreate, path, code, 0);
    RunError(code);
  }
  a.saveName = path;
}

void WriteSavedAnswers() {
  AnswerSource& a = Source();
  if (a.saveName.empty()) return;
  std::string text = "# cordwain " CORDWAIN_VERSION_TEXT " answers: cordwain --answers " + a.saveName +
                     "\n# One answer a line; an empty line takes the default.\n";
  for (const auto& [question, answer] : a.saved) text += "# " + question + "\n" + answer + "\n";
  int fd = -1;
  int code = host::OpenUserOutput(a.saveName, &fd);
  if (code != 0) {
    NoteFailure(FileOperation::kCreate, a.saveName, code, errno);
    RunError(code);
  }
  code = host::WriteBytes(fd, text.data(), text.size());
  int closed = host::CloseFile(fd);
  if (code == 0) code = closed;
  if (code != 0) {
    NoteFailure(FileOperation::kWrite, a.saveName, code, errno);
    RunError(code);
  }
}

bool AnswersFromFile() { return Source().fromFile; }
bool AnswersTyped() { return !AnswersFromFile() && ConsoleIsTerminal(); }
bool ShowsNewAdvice() { return AnswersFromFile() || ConsoleIsTerminal(); }

std::string LastAnswerPlace() {
  const AnswerSource& a = Source();
  return "line " + std::to_string(a.lastLine) + " of " + (a.fromFile ? a.fileName : std::string("standard input"));
}

void RefuseStrictly(std::string_view question, std::string_view why) {
  if (!AnswersFromFile()) return;
  TextFile& out = ConsoleOut();
  if (!out.AtLineStart()) EndLine();
  const AnswerSource& a = Source();
  std::string place = LastAnswerPlace();
  place[0] = 'L';
  out.WriteLine(place + ", \"" + a.lastText + "\", does not answer \"" + std::string(question) + "\": " +
                    std::string(why) + "; stopping.",
                Io::kUnchecked);
  ExitProgram(kExitInputEnded);
}

bool AcceptUnless(std::string_view reason, int code) {
  if (AnswersTyped()) {
    std::string text(reason);
    if (!text.empty()) text[0] = UpCase(text[0]);
    // The typed answer's line end has been shown by the terminal itself. The reason can
    // hold a name from the CD (an image's bad record), so it is shown safely.
    ConsoleOut().WriteLine(ShownOnConsole(text) + ".", Io::kUnchecked);
    return false;
  }
  const AnswerSource& a = Source();
  RunErrorSaying(LastAnswerPlace() + " (\"" + a.lastText + "\"): " + std::string(reason) +
                     "; stopping before anything is written",
                 code);
}

}  // namespace cw::cordwain
