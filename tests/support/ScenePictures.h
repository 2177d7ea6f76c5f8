#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <random>

// A made-up cam scene: a sky, a house, a road and some texture. Each picture
// gets fresh sensor noise, an optional light change and optional blocks
// (a person, a car) before it is encoded as JPEG.
class ScenePictures {
 public:
  explicit ScenePictures(QSize size = QSize(640, 480), unsigned seed = 7)
      : m_state(seed * 2654435761U + 1) {
    m_scene = QImage(size, QImage::Format_RGB32);
    QPainter p(&m_scene);
    const int w = size.width();
    const int h = size.height();
    const int horizon = h / 2;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(90, 140, 210));
    sky.setColorAt(1, QColor(190, 210, 230));
    p.fillRect(0, 0, w, h / 2, sky);
    p.fillRect(0, h / 2, w, h / 2, QColor(80, 110, 60));
    p.fillRect(w / 8, h / 4, w / 3, h / 3, QColor(170, 120, 90));
    p.fillRect(w / 8 + w / 16, h / 3, w / 12, h / 10, QColor(40, 40, 60));
    p.fillRect(0, h * 3 / 4, w, h / 10, QColor(100, 100, 105));
    std::mt19937 texture(seed + 1);
    for (int i = 0; i < 300; ++i) {
      const int x = int(texture() % unsigned(w));
      const int y = int(texture() % unsigned(h / 2)) + h / 2;
      const int g = 60 + int(texture() % 80U);
      p.fillRect(x, y, 3 + int(texture() % 9U), 2 + int(texture() % 5U), QColor(g - 20, g, g - 30));
    }
  }

  struct Look {
    double gain = 1;
    int offset = 0;
    int noise = 6;  // peak-to-peak half width of the sensor noise, grey levels
    int quality = 80;
    QList<QRect> blocks;  // drawn in a dark coat colour over the scene
    QColor blockColour = QColor(30, 25, 20);
  };

  QImage image(const Look& look) {
    QImage out = m_scene.copy();
    if (!look.blocks.isEmpty()) {
      QPainter p(&out);
      for (const QRect& r : look.blocks) p.fillRect(r, look.blockColour);
    }
    for (int y = 0; y < out.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
      for (int x = 0; x < out.width(); ++x) {
        // xorshift: plenty for noise, and quick in debug builds too.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        const unsigned r = m_state;
        const auto shade = [&](int v, unsigned bits) {
          const int n = look.noise ? int(bits % unsigned(2 * look.noise + 1)) - look.noise : 0;
          return std::clamp(int(v * look.gain) + look.offset + n, 0, 255);
        };
        const QRgb c = line[x];
        line[x] = qRgb(shade(qRed(c), r & 0xFF), shade(qGreen(c), (r >> 8) & 0xFF),
                       shade(qBlue(c), (r >> 16) & 0xFF));
      }
    }
    return out;
  }

  QByteArray jpeg(const Look& look) { return encode(image(look), look.quality); }

  static QByteArray encode(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return out;
  }

  QSize size() const { return m_scene.size(); }

 private:
  QImage m_scene;
  std::uint32_t m_state;
};
