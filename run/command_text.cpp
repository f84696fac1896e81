/*
 * Reads a command line word by word: each reader stops at an unquoted blank or the end and returns
 * that position, from which SkipBlanks leads to the next word.
 */
#include "command_text.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

const wchar_t* SkipBlanks(const wchar_t* text) {
  while (IsBlank(*text)) ++text;
  return text;
}

const wchar_t* ProgramNameWord(const wchar_t* text, std::wstring* name) {
  name->clear();
  bool quoted = false;
  for (; *text != L'\0' && (quoted || !IsBlank(*text)); ++text) {
    if (*text == L'"') {
      quoted = !quoted;
    } else {
      name->push_back(*text);
    }
  }
  return text;
}

const wchar_t* ArgumentWord(const wchar_t* text, std::wstring* argument) {
  argument->clear();
  bool quoted = false;
  while (*text != L'\0' && (quoted || !IsBlank(*text))) {
    std::size_t backslashes = 0;
    while (text[backslashes] == L'\\') ++backslashes;
    if (text[backslashes] != L'"') {
      argument->append(backslashes, L'\\');
      text += backslashes;
      if (*text != L'\0' && (quoted || !IsBlank(*text))) argument->push_back(*text++);
      continue;
    }
    // Three backslashes before a quote give one backslash and a literal quote; two give one, and
    // the quote opens or closes a group.
    argument->append(backslashes / 2, L'\\');
    text += backslashes;
    if (backslashes % 2 == 1) {
      argument->push_back(L'"');
    } else if (quoted && text[1] == L'"') {
      argument->push_back(L'"');
      // Steps over the first quote of the pair; the shared step below passes the second.
      ++text;
    } else {
      quoted = !quoted;
    }
    ++text;
  }
  return text;
}
