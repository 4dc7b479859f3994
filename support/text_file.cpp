#include "support/text_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "support/host.h"
#include "support/host_outputs.h"
#include "support/runtime.h"

namespace cw {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;
constexpr char kCr = 13;
constexpr char kLf = 10;

int g_pendingCode = 0;

// The bytes that end a line (or the file) while a line is read; a table keeps the scan
// of long list lines to one test per byte.
constexpr std::array<bool, 256> StopTable(bool nul) {
  std::array<bool, 256> t{};
  t[kCr] = t[kLf] = t[kCtrlZ] = true;
  t[0] = nul;
  return t;
}
constexpr std::array<bool, 256> kStops = StopTable(false);
constexpr std::array<bool, 256> kStopsWithNul = StopTable(true);

// Every file open for output, so that buffered lines reach the disk on every way out
// of the program (a run-time error included): what was written so far stays written.
// Constant-initialised, so that making the list allocates nothing: the report of an
// allocation that failed while the console was bound flushes these files, and would
// otherwise find the list half made (which the C++ run-time answers with abort()).
constinit std::vector<TextFile*> g_openOutputs;

std::vector<TextFile*>& OpenOutputs() { return g_openOutputs; }

void Forget(TextFile* f) {
  auto& files = OpenOutputs();
  files.erase(std::remove(files.begin(), files.end(), f), files.end());
}

}  // namespace

int IoResult() {
  int code = g_pendingCode;
  g_pendingCode = 0;
  ClearPendingFailure();
  return code;
}

int PendingIoCode() { return g_pendingCode; }
void SetPendingIoCode(int code) {
  g_pendingCode = code;
  RestorePendingFailure(code);
}

void CheckIo(const Site& where) {
  if (g_pendingCode != 0) RunError(g_pendingCode, where);
}

KeepPendingCode::KeepPendingCode(During during) : saved_(g_pendingCode), during_(during) {
  if (during_ == During::kSetAside) g_pendingCode = 0;
}

KeepPendingCode::~KeepPendingCode() {
  if (during_ == During::kSetAside) {
    // Never cleared through IoResult, so the failure record needs no restoring either.
    g_pendingCode = saved_;
  } else if (saved_ != 0 && g_pendingCode == 0) {
    SetPendingIoCode(saved_);
  }
}

void KeepPendingCode::DropNewFailure() {
  if (g_pendingCode != (during_ == During::kSetAside ? 0 : saved_)) IoResult();
}

void FlushAllOpenFiles() {
  // Quietly: this runs while the program is ending, and a failure here has nowhere left
  // to be reported.
  for (TextFile* f : std::vector<TextFile*>(OpenOutputs())) {
    KeepPendingCode keep(KeepPendingCode::During::kSetAside);
    f->Flush(Io::kUnchecked);
  }
}

int FlushConsoleAtEnd() {
  KeepPendingCode keep(KeepPendingCode::During::kSetAside);
  ConsoleOut().Flush(Io::kUnchecked);
  return keep.Code();
}

namespace {

// The end of a run, in the layer below this one, writes the buffers through these.
[[maybe_unused]] const bool g_endOfRunFlushes = [] {
  EndOfRun().flushConsole = &FlushConsoleAtEnd;
  EndOfRun().flushFiles = &FlushAllOpenFiles;
  return true;
}();

}  // namespace

TextFile::~TextFile() {
  if (IsOpen()) {
    KeepPendingCode keep(KeepPendingCode::During::kSetAside);
    Close(Io::kUnchecked);
  }
  Forget(this);
}

void TextFile::Bind(std::string_view name) {
  if (IsOpen()) Close(Io::kUnchecked);
  name_.assign(name);
  bound_ = true;
}

void TextFile::Fail(int code, Io io, const Site& where, FileOperation operation) {
  // The first failure stays pending: a later one (a close of the file whose creation
  // failed, say) must not hide the code that explains what went wrong.
  if (g_pendingCode == 0) {
    g_pendingCode = code;
    NoteFailure(operation, name_, code, errno);
  }
  if (io == Io::kChecked) RunError(g_pendingCode, where);
}

void TextFile::ReleaseDescriptor() {
  if (fd_ >= 0 && ownsFd_) host::CloseFile(fd_);
  fd_ = -1;
  ownsFd_ = false;
  mode_ = Mode::kClosed;
  Forget(this);
}

void TextFile::CloseBeforeReopening(const Site& where) {
  if (!IsOpen()) return;
  if (mode_ == Mode::kOutput) FlushBuffer(Io::kUnchecked, where);
  ReleaseDescriptor();
}

void TextFile::OpenRead(Io io, const Site& where) {
  if (!bound_) return Fail(kFileNotAssigned, io, where, FileOperation::kOpenRead);
  // Reopening puts an input file back at its start.
  CloseBeforeReopening(where);
  int fd = -1;
  int code = host::OpenRead(name_, &fd);
  if (code != 0) return Fail(code, io, where, FileOperation::kOpenRead);
  fd_ = fd;
  ownsFd_ = true;
  mode_ = Mode::kInput;
  physicalEnd_ = false;
  if (!readBuffer_) readBuffer_.reset(new char[kBufferSize]);
  pos_ = len_ = 0;
  if (io == Io::kChecked) CheckIo(where);
}

void TextFile::Create(Io io, const Site& where) { CreateBy(host::CreateOrTruncateFile, io, where); }

void TextFile::CreateNew(Io io, const Site& where) { CreateBy(host::CreateNewFile, io, where); }

void TextFile::CreateBy(int (*make)(std::string_view, int*), Io io, const Site& where) {
  if (!bound_) return Fail(kFileNotAssigned, io, where, FileOperation::kCreate);
  CloseBeforeReopening(where);
  int fd = -1;
  int code = make(name_, &fd);
  if (code != 0) return Fail(code, io, where, FileOperation::kCreate);
  fd_ = fd;
  ownsFd_ = true;
  mode_ = Mode::kOutput;
  buffer_.clear();
  OpenOutputs().push_back(this);
  if (io == Io::kChecked) CheckIo(where);
}

void TextFile::AttachDescriptor(int fd, bool forOutput) {
  if (IsOpen()) ReleaseDescriptor();
  bound_ = true;
  fd_ = fd;
  ownsFd_ = false;
  mode_ = forOutput ? Mode::kOutput : Mode::kInput;
  physicalEnd_ = false;
  pos_ = len_ = 0;
  if (forOutput) {
    buffer_.clear();
    OpenOutputs().push_back(this);
  } else if (!readBuffer_) {
    readBuffer_.reset(new char[kBufferSize]);
  }
}

void TextFile::AdoptOutputDescriptor(int fd) {
  AttachDescriptor(fd, true);
  ownsFd_ = true;
}

bool TextFile::Fill(Io io, const Site& where) {
  if (pos_ < len_) return true;
  if (physicalEnd_) return false;
  // The console's prompts must be on the screen before the program waits for input.
  if (this == &ConsoleIn()) ConsoleOut().Flush(Io::kUnchecked);
  long n = host::ReadBytes(fd_, readBuffer_.get(), kBufferSize);
  if (n < 0) {
    physicalEnd_ = true;
    Fail(static_cast<int>(-n), io, where, FileOperation::kRead);
    return false;
  }
  pos_ = 0;
  len_ = static_cast<std::size_t>(n);
  if (n == 0) physicalEnd_ = true;
  return n > 0;
}

int TextFile::PeekByte(Io io, const Site& where) {
  if (!Fill(io, where)) return -1;
  return static_cast<unsigned char>(readBuffer_[pos_]);
}

bool TextFile::ReadyToRead(Io io, const Site& where) {
  if (g_pendingCode != 0) {
    // While a code is pending, reading does nothing; a checked read stops here.
    if (io == Io::kChecked) CheckIo(where);
    return false;
  }
  if (mode_ != Mode::kInput) {
    Fail(bound_ ? (mode_ == Mode::kClosed ? kFileNotOpen : kFileNotOpenForInput) : kFileNotAssigned, io, where,
         FileOperation::kRead);
    return false;
  }
  return true;
}

bool TextFile::AtEnd(Io io, const Site& where) {
  if (!ReadyToRead(io, where)) return true;
  int c = PeekByte(io, where);
  return c < 0 || c == kCtrlZ;
}

void StopAtEndOfInput() {
  static const char kMessage[] = "\r\nStandard input ended while an answer was awaited; stopping.\r\n";
  ConsoleOut().Write(kMessage, Io::kUnchecked);
  ExitProgram(kExitInputEnded);
}

bool TextFile::ReadLine(std::string& out, std::size_t max, LineEnds ends, Io io, const Site& where) {
  out.clear();
  if (!ReadyToRead(io, where)) return false;
  if (reader_ && pos_ == len_) return reader_(out, max);
  const bool nulEnds = ends == LineEnds::kTextAndNul;
  bool any = false;
  for (;;) {
    if (!Fill(io, where)) {
      if (g_pendingCode != 0) return false;
      if (!any && stopAtEnd_) StopAtEndOfInput();
      return any;
    }
    // Scan the buffered bytes for the next line end or Ctrl-Z.
    const char* begin = readBuffer_.get() + pos_;
    const char* end = readBuffer_.get() + len_;
    const bool* stops = nulEnds ? kStopsWithNul.data() : kStops.data();
    const char* p = begin;
    while (p < end && !stops[static_cast<unsigned char>(*p)]) ++p;
    std::size_t take = static_cast<std::size_t>(p - begin);
    if (out.size() < max) out.append(begin, std::min(take, max - out.size()));
    pos_ += take;
    if (take > 0) any = true;
    if (p == end) continue;  // line goes on in the next buffer
    char c = *p;
    if (c == kCtrlZ) {
      // Ctrl-Z ends the file: it is left unread, so the end test sees it.
      if (!any && stopAtEnd_) StopAtEndOfInput();
      return any;
    }
    ++pos_;
    if (c == kCr) {
      // A LF right after the CR belongs to the same line end.
      if (PeekByte(io, where) == kLf) ++pos_;
    }
    return true;
  }
}

ShortString TextFile::ReadLine(Io io, const Site& where) {
  std::string line;
  ReadLine(line, kShortMax, LineEnds::kText, io, where);
  return ShortString(line);
}

char TextFile::ReadChar(Io io, const Site& where) {
  if (!ReadyToRead(io, where)) return kCtrlZ;
  int c = PeekByte(io, where);
  if (c < 0 || c == kCtrlZ) {
    if (stopAtEnd_ && g_pendingCode == 0) StopAtEndOfInput();
    return kCtrlZ;
  }
  ++pos_;
  return static_cast<char>(c);
}

void TextFile::Write(std::string_view text, Io io, const Site& where) {
  if (g_pendingCode != 0) {
    if (io == Io::kChecked) CheckIo(where);
    return;
  }
  if (mode_ != Mode::kOutput) {
    // A file whose creation failed, or one open for reading: "not open for output".
    return Fail(bound_ ? kFileNotOpenForOutput : kFileNotAssigned, io, where, FileOperation::kWrite);
  }
  if (!text.empty()) lastByte_ = text.back();
  buffer_.insert(buffer_.end(), text.begin(), text.end());
  if (buffer_.size() >= kBufferSize) FlushBuffer(io, where);
  if (io == Io::kChecked) CheckIo(where);
}

void TextFile::WriteLine(std::string_view text, Io io, const Site& where) {
  if (g_pendingCode != 0) {
    if (io == Io::kChecked) CheckIo(where);
    return;
  }
  Write(text, io, where);
  Write("\r\n", io, where);
}

int TextFile::HandOver() {
  if (!filter_) return host::WriteBytes(fd_, buffer_.data(), buffer_.size());
  std::string shown;
  filter_(std::string_view(buffer_.data(), buffer_.size()), shown);
  return host::WriteBytes(fd_, shown.data(), shown.size());
}

void TextFile::FlushBuffer(Io io, const Site& where) {
  if (buffer_.empty() || fd_ < 0) return;
  int code = HandOver();
  buffer_.clear();
  if (code != 0) Fail(code, io, where, FileOperation::kWrite);
}

void TextFile::Flush(Io io, const Site& where) {
  if (g_pendingCode != 0) {
    if (io == Io::kChecked) CheckIo(where);
    return;
  }
  if (mode_ == Mode::kOutput) FlushBuffer(io, where);
}

void TextFile::Close(Io io, const Site& where) {
  if (!bound_) return Fail(kFileNotAssigned, io, where, FileOperation::kClose);
  if (mode_ == Mode::kClosed) return Fail(kFileNotOpen, io, where, FileOperation::kClose);
  int code = 0;
  if (mode_ == Mode::kOutput && !buffer_.empty() && fd_ >= 0) {
    code = HandOver();
    buffer_.clear();
  }
  int closeCode = (fd_ >= 0 && ownsFd_) ? host::CloseFile(fd_) : 0;
  ownsFd_ = false;
  fd_ = -1;
  mode_ = Mode::kClosed;
  Forget(this);
  if (code == 0) code = closeCode;
  if (code != 0) return Fail(code, io, where, FileOperation::kClose);
  if (io == Io::kChecked) CheckIo(where);
}

void TextFile::Erase(Io io, const Site& where) {
  if (!bound_) return Fail(kFileNotAssigned, io, where, FileOperation::kDelete);
  int code = host::RemoveFile(name_);
  if (code != 0) return Fail(code, io, where, FileOperation::kDelete);
  if (io == Io::kChecked) CheckIo(where);
}

namespace {

// The end of an operation by name (no file state): the first failure stays pending, and
// a checked operation stops on whatever is pending.
void FinishNamedOperation(int code, Io io, const Site& where, FileOperation operation, std::string_view name) {
  if (code != 0 && g_pendingCode == 0) {
    g_pendingCode = code;
    NoteFailure(operation, name, code, errno);
  }
  if (io == Io::kChecked) CheckIo(where);
}

}  // namespace

void MakeDirectory(std::string_view name, Io io, const Site& where) {
  FinishNamedOperation(host::MakeDir(name), io, where, FileOperation::kMakeDir, name);
}

void EraseFile(std::string_view name, Io io, const Site& where) {
  FinishNamedOperation(host::RemoveFile(name), io, where, FileOperation::kDelete, name);
}

int TryReadWholeFile(std::string_view name, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  int fd = -1;
  int code = host::OpenRead(name, &fd);
  if (code != 0) {
    NoteFailure(FileOperation::kOpenRead, name, code, errno);
    return code;
  }
  std::uint8_t chunk[8192];
  for (;;) {
    long n = host::ReadBytes(fd, chunk, sizeof chunk);
    if (n < 0) {
      NoteFailure(FileOperation::kRead, name, static_cast<int>(-n), errno);
      host::CloseFile(fd);
      bytes.clear();
      return static_cast<int>(-n);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  code = host::CloseFile(fd);
  if (code != 0) {
    NoteFailure(FileOperation::kClose, name, code, errno);
    bytes.clear();
  }
  return code;
}

std::vector<std::uint8_t> ReadWholeFile(std::string_view name, const Site& where) {
  std::vector<std::uint8_t> bytes;
  int code = TryReadWholeFile(name, bytes);
  if (code != 0) RunError(code, where);
  return bytes;
}

TextFile& ConsoleIn() {
  static auto* file = new TextFile;  // never destroyed: used until the very end
  return *file;
}

TextFile& ConsoleOut() {
  static auto* file = new TextFile;
  return *file;
}

void BindConsole() {
  if (!ConsoleIn().IsOpen()) {
    ConsoleIn().AttachDescriptor(0, false);
    ConsoleIn().SetStopAtEnd(true);
  }
  if (!ConsoleOut().IsOpen()) ConsoleOut().AttachDescriptor(1, true);
}

bool ReadLineSz(TextFile& file, char* buffer, std::uint16_t size) {
  auto isEnd = [](char c) { return c == 0 || c == kLf || c == kCr; };
  std::size_t i = 0;
  buffer[0] = 0;
  buffer[i] = file.ReadChar(Io::kUnchecked);
  for (;;) {
    if (i + 2 >= size) break;
    if (isEnd(buffer[i])) break;
    if (file.AtEnd(Io::kUnchecked)) break;
    ++i;
    buffer[i] = file.ReadChar(Io::kUnchecked);
  }
  if (buffer[i] == kCr) buffer[i] = file.ReadChar(Io::kUnchecked);
  bool complete = false;
  if (isEnd(buffer[i])) {
    buffer[i] = 0;
    complete = true;
  } else {
    buffer[i + 1] = 0;
  }
  return complete || file.AtEnd(Io::kUnchecked);
}

}  // namespace cw
