// Combined characters: Qt's normalization composes them, and the ones it leaves as several code
// points get a code each, kept for the life of the program as the glyphs given to them are.
#include "os/vio/combined.h"

#include <QList>
#include <QString>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace os::vio {
namespace {

// Format characters that show nothing: after a character they change nothing a cell can show.
bool isZeroWidth(char32_t cp) {
  return (cp >= 0x180B && cp <= 0x180F) ||    // Mongolian variation selectors and vowel separator
         (cp >= 0x200B && cp <= 0x200F) ||    // zero-width space, non-joiner and joiner; direction marks
         (cp >= 0x202A && cp <= 0x202E) ||    // directional embeddings
         (cp >= 0x2060 && cp <= 0x2064) ||    // word joiner, invisible operators
         (cp >= 0xFE00 && cp <= 0xFE0F) ||    // variation selectors (text and emoji style)
         cp == 0xFEFF ||                      // zero-width no-break space
         (cp >= 0xE0000 && cp <= 0xE0FFF);    // tags, variation selectors supplement
}

// guarded by gLock: the screen writer gives codes, the window thread reads their texts
std::mutex gLock;
std::vector<std::u32string> gTexts;                 // the text of code kFirstCombined + i
std::unordered_map<std::u32string, char32_t> gCodes;  // and the way back

}  // namespace

char32_t combinedCode(std::u32string_view chars) {
  if (chars.empty()) return 0;
  std::u32string kept(1, chars[0]);
  for (const char32_t cp : chars.substr(1))
    if (!isZeroWidth(cp)) kept += cp;
  if (kept.size() == 1) return kept[0];
  const QList<uint> composed = QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size()))
                                   .normalized(QString::NormalizationForm_C)
                                   .toUcs4();
  if (composed.size() == 1) return composed[0];
  std::u32string text(composed.begin(), composed.end());
  std::lock_guard<std::mutex> lock(gLock);
  if (auto it = gCodes.find(text); it != gCodes.end()) return it->second;
  if (gTexts.size() >= static_cast<std::size_t>(kMaxCombined)) return text[0];
  const char32_t code = kFirstCombined + static_cast<char32_t>(gTexts.size());
  gTexts.push_back(text);
  gCodes.emplace(std::move(text), code);
  return code;
}

bool isCombinedCode(char32_t code) { return code >= kFirstCombined && code < kFirstCombined + kMaxCombined; }

std::u32string combinedText(char32_t code) {
  if (!isCombinedCode(code)) return std::u32string(1, code);
  std::lock_guard<std::mutex> lock(gLock);
  const std::size_t i = code - kFirstCombined;
  return i < gTexts.size() ? gTexts[i] : std::u32string(1, U'?');
}

}  // namespace os::vio
