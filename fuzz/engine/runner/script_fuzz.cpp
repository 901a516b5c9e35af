// The automation script's parser on arbitrary text: it must answer without a fault; a script it
// accepts has one action per line it kept, each with a time and at least one word, and a
// failure names a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/runner/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = engine::runner::parseScript(text, error);
  if (!script) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  int lastLine = 0;
  for (const auto& a : script->actions) {
    if (a.words.empty() || a.words.size() != a.quoted.size()) __builtin_trap();
    if (a.line <= lastLine) __builtin_trap();
    if (a.frame < 0 || !(a.seconds >= 0)) __builtin_trap();
    lastLine = a.line;
  }
  std::vector<std::string> words;
  engine::runner::splitWords(text.substr(0, text.find('\n')), words);
  return 0;
}
