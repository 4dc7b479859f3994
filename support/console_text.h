// Text from a CD, an image or an archive on the sysop's console. Master lists, file
// lists, directory and file names and an image's own records come from strangers; a
// control byte among them (ESC starting a terminal sequence, BEL, a CR that overwrites
// the line) would act on the terminal instead of being seen, so the console shows each
// one as a caret and a letter. On a terminal whose locale's character set is not UTF-8,
// the bytes 0x80 to 0x9F are the C1 controls (0x9B introduces a sequence as ESC [
// does) and are shown as '?'. The output files keep the bytes; so does console text to
// a pipe or a file, apart from the carets.
#pragma once

#include <string>
#include <string_view>

namespace cw {

/// `text` with each control byte (0 to 31) shown as '^' and the byte plus 64, DEL as
/// "^?", when `c1AsQuestion` the bytes 0x80 to 0x9F as '?', and when `utf8C1AsQuestion`
/// the C1 controls as UTF-8 encodes them (0xC2 then 0x80 to 0x9F) as '?'; every other
/// byte as it is.
///   "A\x1b[8mB" => "A^[[8mB";  "\x9b" => "\x9b", or "?" with `c1AsQuestion`;
///   "\xc2\x9b" => "?" with `utf8C1AsQuestion`
std::string ShownText(std::string_view text, bool c1AsQuestion, bool utf8C1AsQuestion = false);

/// `text` as the console shows it: `ShownText`, with the C1 controls as '?' when the
/// console is a terminal: as bytes in a locale whose character set is not UTF-8, as
/// UTF-8 sequences in one whose set is, unless the console shows its text through the
/// code page 437 table (cordwain's dialogue), which turns every byte from 0x80 up into
/// a character.
std::string ShownOnConsole(std::string_view text);

}  // namespace cw
