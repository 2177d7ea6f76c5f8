/*
 * Keeps one greyscale PNG mask per cam and the alert log on disk. A mask's file name is worked out
 * from the cam's URL field alone, so load, save and remove find the same file without an index.
 * The log is rewritten whole at each append: read, extended, trimmed at the front and handed to
 * atomicsave. The texts that lineOf writes are the ones entryOf takes apart, so field order, kind
 * names and encoding must change in both together.
 */
#include "alerts/AlertFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include "common/Cp1252.h"
#include "common/ProgramDir.h"

namespace {

// Masks are drawn over a picture shown small; anything bigger is not ours.
constexpr int kMaxMaskSide = 4096;
constexpr qint64 kMaxMaskBytes = 8 * 1024 * 1024;

// A tab or line break in a cam's name would split its log line.
QByteArray field(const QString& text) {
  // Each such character becomes one space. Left in, a tab would give the line five fields, and
  // entryOf would drop it.
  QString clean = text;
  for (QChar& c : clean)
    if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(1))
      c = QLatin1Char(' ');
  return cp1252::encode(clean);
}

}  // namespace

namespace alertmask {

QString fileName(const QString& urlField) {
  // Hashing keeps characters a file name cannot hold out of it. The first 16 of SHA-1's 40 hex
  // digits are used; another length or encoding would no longer find masks already saved.
  const QByteArray hash =
      QCryptographicHash::hash(cp1252::encode(urlField), QCryptographicHash::Sha1).toHex();
  return QStringLiteral("mask-") + QString::fromLatin1(hash.left(16)) + QStringLiteral(".png");
}

Loaded load(const QString& urlField) {
  Loaded out;
  QFile file(programdir::file(fileName(urlField)));
  if (!file.exists()) {
    out.problem = Loaded::Problem::Missing;
    return out;
  }
  // The size is tested before readAll, so an oversized file is never brought into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxMaskBytes) {
    out.problem = Loaded::Problem::Unreadable;
    return out;
  }
  QByteArray bytes = file.readAll();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  // The size comes from the PNG's header, so a side of 4097 is refused before any pixels are
  // decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxMaskSide || size.height() > kMaxMaskSide) {
    out.problem = Loaded::Problem::Unreadable;
    return out;
  }
  const QImage image = reader.read();
  if (image.isNull()) {
    out.problem = Loaded::Problem::Unreadable;
    return out;
  }
  out.mask = image.convertToFormat(QImage::Format_Grayscale8);
  return out;
}

atomicsave::Result save(const QString& urlField, const QImage& mask) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  // The PNG is made in memory first: when encoding fails, the mask already on disk is untouched.
  if (!writer.write(mask.convertToFormat(QImage::Format_Grayscale8)))
    return {atomicsave::pictureNotEncoded()};
  return atomicsave::save(programdir::file(fileName(urlField)), bytes);
}

atomicsave::Result remove(const QString& urlField) {
  return atomicsave::remove(programdir::file(fileName(urlField)));
}

QString problemText(const QString& camName, Loaded::Problem problem) {
  switch (problem) {
    case Loaded::Problem::Missing:
      return QStringLiteral("The mask of %1 is missing; the whole picture is watched.")
          .arg(camName);
    case Loaded::Problem::Unreadable:
      return QStringLiteral("The mask of %1 could not be read; the whole picture is watched.")
          .arg(camName);
    case Loaded::Problem::None:
      break;
  }
  return {};
}

}  // namespace alertmask

AlertLog::AlertLog(const QString& path)
    : m_path(path.isEmpty() ? programdir::file(QStringLiteral("alerts.log")) : path) {}

QByteArray AlertLog::lineOf(const Alert& alert) {
  QByteArray line = alert.when.toString(Qt::ISODate).toLatin1();
  line += '\t';
  line += field(alert.camName);
  line += '\t';
  line += kindName(alert.kind).toLatin1();
  line += '\t';
  // Three decimals are kept, so a score of 0.0417 reads back as 0.042.
  line += QByteArray::number(alert.score, 'f', 3);
  line += "\r\n";
  return line;
}

std::optional<AlertLog::Entry> AlertLog::entryOf(QByteArrayView line) {
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  const QList<QByteArray> fields = line.toByteArray().split('\t');
  // The empty piece that splitting leaves after the log's last line break has one field and ends
  // here too.
  if (fields.size() != 4) return std::nullopt;
  Entry e;
  e.when = QDateTime::fromString(QString::fromLatin1(fields[0]), Qt::ISODate);
  e.camName = cp1252::decode(fields[1]);
  bool known = false;
  // A new kind must be added to this list, or its lines are skipped when the log is read.
  for (const Alert::Kind kind : {Alert::Kind::Change, Alert::Kind::Down, Alert::Kind::Back}) {
    if (fields[2] == kindName(kind).toLatin1()) {
      e.kind = kind;
      known = true;
    }
  }
  bool number = false;
  e.score = fields[3].toDouble(&number);
  if (!e.when.isValid() || !known || !number) return std::nullopt;
  return e;
}

QList<AlertLog::Entry> AlertLog::entries() const {
  QList<Entry> out;
  QFile file(m_path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  const QByteArray bytes = file.readAll();
  for (const QByteArray& line : bytes.split('\n'))
    if (const std::optional<Entry> e = entryOf(line)) out.append(*e);
  return out;
}

atomicsave::Result AlertLog::append(const Alert& alert) {
  QByteArray bytes;
  QFile file(m_path);
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  file.close();
  // A last line that was cut short is closed first, so the new alert does not run into it and get
  // lost with it.
  if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += "\r\n";
  bytes += lineOf(alert);
  qsizetype lines = bytes.count('\n');
  qsizetype cut = 0;
  // Each round moves cut past one more of the oldest lines. With 10,000 lines on file the new one
  // makes 10,001, so one round drops the first. Every counted line has its '\n', so indexOf finds
  // one each time.
  while (lines > kMaxLines) {
    cut = bytes.indexOf('\n', cut) + 1;
    --lines;
  }
  return atomicsave::save(m_path, QByteArrayView(bytes).sliced(cut));
}
