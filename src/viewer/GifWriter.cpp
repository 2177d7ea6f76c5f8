/*
 * Writes a picture as a single-image GIF into memory through giflib. encode() opens and closes the
 * encoder, write() sends the screen, the image header and then the rows from top to bottom, and
 * appendToArray() collects the bytes giflib hands out.
 */
#include "viewer/GifWriter.h"

#include <gif_lib.h>

#include <vector>

#include "viewer/RainbowPalette.h"

namespace gifwriter {

namespace {

// giflib takes a return value other than length as a failed write.
int appendToArray(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

bool write(GifFileType* gif, const QImage& rgb) {
  GifColorType colours[rainbowpalette::kSize];
  for (int i = 0; i < rainbowpalette::kSize; ++i) {
    const QRgb c = rainbowpalette::colours()[i];
    colours[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
  }
  // giflib returns null unless the palette size is a power of two.
  ColorMapObject* map = GifMakeMapObject(rainbowpalette::kSize, colours);
  if (!map) return false;
  const int w = rgb.width(), h = rgb.height();
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  // The screen descriptor keeps its own copy of the map.
  GifFreeMapObject(map);
  std::vector<GifPixelType> line(static_cast<size_t>(w));
  for (int y = 0; ok && y < h; ++y) {
    const QRgb* px = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < w; ++x) line[size_t(x)] = rainbowpalette::nearest(px[x]);
    ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
  }
  return ok;
}

}  // namespace

QByteArray encode(const QImage& picture) {
  if (picture.isNull() || picture.width() > 0xFFFF || picture.height() > 0xFFFF) return {};
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  QByteArray out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, appendToArray, &error);
  if (!gif) return {};
  // Must come before the screen descriptor, with which the version is written.
  EGifSetGifVersion(gif, false);
  const bool ok = write(gif, rgb);
  // Closing comes first in the test because it must also run after a failed write, to release the
  // encoder.
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) return {};
  return out;
}

}  // namespace gifwriter
