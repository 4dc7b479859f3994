// The three kinds of question of the generator's dialogue, and where their answers come
// from: the console (a terminal, or a pipe or file on standard input read as before),
// or an answers file named with --answers, read strictly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/short_string.h"

namespace cw::cordwain {

/// Writes Prompt + " (Y/N)?" and waits for Y or N (any case); other keys are ignored.
bool ReadYesNo(std::string_view prompt);
/// Writes Prompt and reads lines (cut at 20) until one is a whole number; its low 16 bits.
/// `question` names it in a saved answers file and in a refusal when the prompt alone
/// does not ('Select:' of the CD-type menu); the prompt by default.
std::uint16_t ReadNumber(std::string_view prompt, std::string_view question = {});
/// Writes "[Default] " when Default is not empty and reads a line; Default when empty.
/// `question` names the question in a saved answers file and in a refusal.
ShortString ReadTextDefault(const ShortString& defaultText, std::string_view question = {});
/// Reads the line answer to `question` (its prompt is written already).
ShortString ReadLineAnswer(std::string_view question);
/// The number conversion of ReadNumber: ' 12' => 12, '$1F' => 31, '12 ' => none.
std::optional<std::int32_t> ConvertNumber(std::string_view text);

/// The strict reading of an answers file's yes/no line: 'Y', 'n', 'yes', 'No' => the
/// answer; anything else ('', 'Y ', 'x') => none.
std::optional<bool> StrictYesNo(std::string_view line);

// Where the answers come from.

/// Reads the answers from the host file `path` (--answers), one a line, '#' lines being
/// comments; stops with the failure's code when it cannot be read.
void ReadAnswersFrom(const std::string& path);
/// Writes every answer of the run to the file `path` (--save-answers) when the last
/// question is answered, each after a comment naming its question; a name that could
/// not be written stops the program now, before the first question, with the code of
/// that failure (the file itself is made only at the end).
void SaveAnswersTo(const std::string& path);
/// Writes the saved answers' file, when one was asked for (the dialogue's last answer).
void WriteSavedAnswers();

/// True when the answers come from an --answers file.
bool AnswersFromFile();
/// True when a person answers: standard input is a terminal and no answers file is read.
bool AnswersTyped();
/// True when advice new to the dialogue is shown: a person answers, or an answers file
/// is read. Answers piped to standard input get the dialogue's bytes of old.
bool ShowsNewAdvice();

/// Where the last answer was read: 'line 12 of answers.txt', 'line 3 of standard input'.
std::string LastAnswerPlace();

/// An answer the question cannot take. With an answers file it stops the program
/// (exit 1) with the line, the question and the text read; otherwise it returns, and the
/// question is asked again as before.
void RefuseStrictly(std::string_view question, std::string_view why);

/// A mistake that would stop the run later (`code`): a person is told `reason` and
/// false is given, so that the question is asked again; answers read from a pipe or a
/// file stop the program here with the run-time error `code`, before anything is
/// written, naming the answer's line.
bool AcceptUnless(std::string_view reason, int code);

}  // namespace cw::cordwain
