// The printer's paper sizes and the choice of A4 or Letter from the locale.
#include "winplatform/os/PrinterPaper.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns a paper size into its sheet in printer pixels and in points, and picks the size by looking
// up the territory of the locale variable in effect in a fixed list.
constexpr double kPointsPerInch = 72.0;
constexpr double kMillimetresPerInch = 25.4;

// The territory of a locale name "language_TERRITORY.codeset@modifier".
std::string territoryOf(const char* locale) {
  const char* underscore = std::strchr(locale, '_');
  if (underscore == nullptr) return std::string();
  const char* begin = underscore + 1;
  // "en_US.UTF-8" gives "US"; without a codeset or modifier the rest of the name is taken.
  const size_t length = std::strcspn(begin, ".@");
  return std::string(begin, length);
}

bool usesLetter(const std::string& territory) {
  static const char* const kLetterTerritories[] = {"US", "CA", "MX", "CL", "CO", "VE", "PH", "PR"};
  for (const char* letter : kLetterTerritories) {
    if (territory == letter) return true;
  }
  return false;
}

}  // namespace

PrinterPaper printerPaper(PaperSize size) {
  PrinterPaper paper;
  paper.size = size;
  double widthInInches = 8.5;
  double heightInInches = 11.0;
  if (size == PaperSize::kA4) {
    widthInInches = 210.0 / kMillimetresPerInch;
    heightInInches = 297.0 / kMillimetresPerInch;
  }
  // A4 is 210 / 25.4 * 300 = 2480.3 by 3507.9, rounded to 2480 by 3508 pixels; the sizes in points
  // stay unrounded.
  paper.width = static_cast<int32_t>(std::lround(widthInInches * kPrinterDotsPerInch));
  paper.height = static_cast<int32_t>(std::lround(heightInInches * kPrinterDotsPerInch));
  paper.widthInPoints = widthInInches * kPointsPerInch;
  paper.heightInPoints = heightInInches * kPointsPerInch;
  return paper;
}

PaperSize localePaperSize() {
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] == '\0') continue;
    // The first variable with a value decides alone: LC_ALL=C gives A4 even when LANG is en_US.
    return usesLetter(territoryOf(value)) ? PaperSize::kLetter : PaperSize::kA4;
  }
  return PaperSize::kA4;
}
