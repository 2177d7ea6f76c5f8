#pragma once

#include <QByteArray>
#include <QImage>

// GIF87a at 8 bits per pixel in the fixed rainbow palette, at the picture's
// own size; each pixel takes the nearest palette colour. Empty on failure (a
// null picture, or one larger than GIF's 65535 pixels a side).
namespace gifwriter {

QByteArray encode(const QImage& picture);

}  // namespace gifwriter
