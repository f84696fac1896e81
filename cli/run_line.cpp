#include "run_line.h"

#include "command_line.h"
#include "command_text.h"
#include "console.h"

RunLine ParseRunLine(const wchar_t* commandLine) {
  RunLine line;
  std::wstring word;
  const wchar_t* text = SkipBlanks(ProgramNameWord(commandLine, &word));
  text = SkipBlanks(ArgumentWord(text, &word));  // run
  for (;;) {
    const wchar_t* const next = SkipBlanks(ArgumentWord(text, &word));
    if (IsHelpOption(word)) {
      line.kind = RunLine::Kind::kHelp;
      return line;
    }
    if (word == L"--") {
      text = next;
      break;
    }
    if (word == L"--quiet") {
      line.options.quiet = true;
    } else if (word == L"--display") {
      line.options.display = true;
    } else if (word == L"/quiet" || word == L"/display") {
      line.kind = RunLine::Kind::kRefused;
      line.refusal = Format(L"run has no option %ls; did you mean --%ls? nothing was changed",
                            word.c_str(), word.c_str() + 1);
      return line;
    } else if (!word.empty() && word[0] == L'-') {
      line.kind = RunLine::Kind::kRefused;
      line.refusal = Format(
          L"run has no option %ls; put -- before a command whose name begins with -; nothing was "
          L"changed",
          word.c_str());
      return line;
    } else {
      break;
    }
    text = next;
  }
  if (*text == L'\0') return line;
  line.kind = RunLine::Kind::kRequest;
  line.command = text;
  ProgramNameWord(text, &line.program);
  return line;
}
