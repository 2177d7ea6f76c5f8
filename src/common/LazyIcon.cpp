#include "common/LazyIcon.h"

#include <QFile>
#include <QIconEngine>
#include <QPixmap>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The C strings of an XPM file, without comments; nothing when one is unended.
std::optional<std::vector<QByteArray>> xpmStrings(std::string_view text) {
  std::vector<QByteArray> out;
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) return std::nullopt;
      i = end + 2;
    } else if (text[i] == '"') {
      QByteArray s;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        s += text[i];
      }
      if (i >= text.size()) return std::nullopt;
      out.push_back(s);
      ++i;
    } else {
      ++i;
    }
  }
  return out;
}

class DeferredEngine final : public QIconEngine {
 public:
  explicit DeferredEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    made().paint(painter, rect, Qt::AlignCenter, mode, state);
  }

  // Sizes reach an engine in device pixels already; the ratio 1 keeps
  // QIcon from scaling them a second time.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return made().pixmap(size, 1.0, mode, state);
  }

  // Views ask this for their row heights while the window is laid out, before
  // anything is drawn; until then the icon is taken to fill what is asked.
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (!m_icon) return size;
    return pixmap(size, mode, state).size();
  }

  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return made().availableSizes(mode, state);
  }

  QString iconName() override { return made().name(); }

  bool isNull() override { return false; }

  QString key() const override { return QStringLiteral("OvistoDeferred"); }

  QIconEngine* clone() const override { return new DeferredEngine(*this); }

 private:
  DeferredEngine(const DeferredEngine&) = default;

  const QIcon& made() {
    if (!m_icon) m_icon = m_make();
    return *m_icon;
  }

  std::function<QIcon()> m_make;
  std::optional<QIcon> m_icon;
};

QIcon ownDrawing(const QString& xpmResource) {
  QFile file(xpmResource);
  QIcon icon;
  if (file.open(QIODevice::ReadOnly))
    icon.addPixmap(QPixmap::fromImage(lazyicon::fromXpmText(file.readAll())));
  return icon;
}

}  // namespace

namespace lazyicon {

QIcon deferred(std::function<QIcon()> make) { return QIcon(new DeferredEngine(std::move(make))); }

QIcon themed(const QString& name, const QString& fallbackXpm) {
  return deferred([name, fallbackXpm] {
    QIcon theme = QIcon::fromTheme(name);
    // As QIcon::fromTheme(name, fallback) decides.
    if (!theme.isNull() && !theme.availableSizes().isEmpty()) return theme;
    return ownDrawing(fallbackXpm);
  });
}

QImage fromXpmText(QByteArrayView text) {
  const auto strings = xpmStrings(std::string_view(text.data(), size_t(text.size())));
  if (!strings || strings->empty()) return {};
  // Width, height, colours, characters per pixel.
  const QList<QByteArray> header = strings->front().simplified().split(' ');
  if (header.size() < 4) return {};
  int values[4];
  for (int k = 0; k < 4; ++k) {
    bool ok = false;
    values[k] = header[k].toInt(&ok);
    if (!ok || values[k] < 1) return {};
  }
  const auto [width, height, colours, perPixel] = values;
  // Qt's decoder trusts the header: it reads as many strings as it names, and
  // as many characters from each.
  const size_t needed = 1 + size_t(colours) + size_t(height);
  if (strings->size() < needed) return {};
  for (size_t k = 1; k < needed; ++k) {
    const qsizetype least = k <= size_t(colours) ? perPixel + 1 : qsizetype(width) * perPixel;
    if ((*strings)[k].size() < least) return {};
  }

  std::vector<const char*> lines;
  lines.reserve(strings->size());
  for (const QByteArray& s : *strings) lines.push_back(s.constData());
  return QImage(lines.data());
}

}  // namespace lazyicon
