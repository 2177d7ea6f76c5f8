#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <optional>

// Decodes baseline and progressive JPEG straight into QImage::Format_RGB32, so a
// frame is written once instead of decoded to RGB888 and converted. JPEG's own
// 1/2, 1/4 and 1/8 scaling does most of any shrinking. Gives nothing for what it
// does not handle (CMYK, a broken header), so the caller can fall back to
// QImageReader; a picture with damaged data decodes as far as it goes, as
// QImageReader does. A progressive picture of more than 1,000 scans gives a
// null image: it is not decoded by anyone.
namespace jpegreader {

// A picture larger than `fit` is shrunk to fit it with its shape kept; an
// invalid fit keeps the picture's own size. quality as QImageReader::setQuality
// takes it: below 50 uses the fast DCT, plain chroma upsampling and a plain
// final scale.
std::optional<QImage> read(const QByteArray& encoded, const QSize& fit = QSize(), int quality = -1);

}  // namespace jpegreader
