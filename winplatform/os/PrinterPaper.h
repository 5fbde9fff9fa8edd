// The printer's paper: A4 or Letter by the user's locale, in the pixels of
// a 300 dots-per-inch printer with a quarter-inch margin on every side.
#pragma once

#include <cstdint>

inline constexpr int32_t kPrinterDotsPerInch = 300;
// A quarter inch at 300 dots per inch.
inline constexpr int32_t kPrinterMargin = 75;

enum class PaperSize { kA4, kLetter };

struct PrinterPaper {
  PaperSize size = PaperSize::kA4;
  int32_t width = 0;   //!< the whole sheet, pixels
  int32_t height = 0;  //!< the whole sheet, pixels
  double widthInPoints = 0;
  double heightInPoints = 0;
  int32_t printableWidth() const { return width - 2 * kPrinterMargin; }
  int32_t printableHeight() const { return height - 2 * kPrinterMargin; }
};

[[nodiscard]] PrinterPaper printerPaper(PaperSize size);

// The paper of the locale that names the paper: LC_ALL, else LC_PAPER,
// else LANG, the first one set and not empty, as setlocale takes them.
// Letter for the territories that use it (US, CA, MX, CL, CO, VE, PH, PR),
// A4 for every other locale and for none.
[[nodiscard]] PaperSize localePaperSize();
