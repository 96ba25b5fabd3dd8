// Monochrome pointers (AND and XOR masks) as images for icon statics and frames.
#include <QImage>

#include "os/win/dlg.h"

namespace os::dlg {

QImage pointerImage(const POINTERTEMPLATE& pointer) {
  constexpr int kSize = 32;
  constexpr int kRowBytes = kSize / 8;
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int byte = y * kRowBytes + x / 8;
      const BYTE mask = BYTE(0x80 >> (x % 8));
      const bool fAnd = (pointer.abAnd[byte] & mask) != 0;
      const bool fXor = (pointer.abXor[byte] & mask) != 0;
      // AND 1 keeps the screen: transparent, or inverted where XOR is set, which a picture cannot
      // show, so it is drawn black like AND 0 XOR 0
      QRgb rgb = qRgba(0, 0, 0, 255);
      if (fAnd && !fXor) rgb = qRgba(0, 0, 0, 0);
      if (!fAnd && fXor) rgb = qRgba(255, 255, 255, 255);
      image.setPixel(x, y, rgb);
    }
  }
  return image;
}

}  // namespace os::dlg
