/*
 * Keeps pictures as encoded bytes with ready thumbnails in one list, oldest first. Fetched and
 * opened pictures enter through the limited adds, movie frames through the appends, and picture()
 * decodes again on each call. Positions are list indexes plus one, so removing an entry renumbers
 * the newer ones, while m_current is moved only by the navigation calls, deleteCurrentAndStep()
 * and setCurrent().
 */
#include "viewer/History.h"

#include <QPainter>
#include <QRandomGenerator>

#include "feed/FrameDecoder.h"
#include "viewer/HistoryKey.h"

QImage decodePicture(const QByteArray& encoded) { return FrameDecoder::decode(encoded); }

bool History::addLimited(const QByteArray& encoded, const QImage& decoded, const QString& key,
                         const QString& source) {
  return addLimitedPrepared(encoded, makeThumbnail(decoded), decoded.size(), key, source);
}

bool History::addLimitedPrepared(const QByteArray& encoded, const QImage& thumbnail, QSize size,
                                 const QString& key, const QString& source,
                                 const QString& pictureKey) {
  bool dropped = false;
  if (count() >= kCapacity) {
    // One entry goes per call, so a list that append() grew to 60 stays at 60. The others move
    // down one position while m_current keeps its number; the returned true tells the caller so.
    m_entries.removeFirst();
    dropped = true;
  }
  m_entries.append({encoded, thumbnail, size, uniqueKey(key), source, {}, pictureKey, false});
  // Tests the caller's key, not the stored one, which may have gained digits.
  if (!historykey::address(key).isEmpty()) m_entries.last().fetched = QDateTime::currentDateTime();
  return dropped;
}

void History::append(const QByteArray& encoded, const QImage& decoded, const QString& key) {
  m_entries.append(
      {encoded, makeThumbnail(decoded), decoded.size(), uniqueKey(key), QString(), {}, {}, false});
}

void History::appendPrepared(const QByteArray& encoded, const QImage& thumbnail, QSize size) {
  m_entries.append({encoded, thumbnail, size, QString(), QString(), {}, {}, false});
}

QImage History::makeThumbnail(const QImage& picture) {
  if (picture.isNull()) return {};
  // A cheap first step keeps a large picture from being filtered pixel by pixel.
  const QSize coarse = History::kThumbnailSize * 4;
  // The coarse size is 320 x 240: a 1920 x 1080 picture is first sampled down to that and then
  // smoothed to 80 x 60. If either side is no larger than the coarse one, the step is skipped.
  const QImage source = picture.width() > coarse.width() && picture.height() > coarse.height()
                            ? picture.scaled(coarse, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            : picture;
  return source.scaled(History::kThumbnailSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_RGB32);
}

void History::removeAt(int position) {
  if (isValid(position)) m_entries.removeAt(position - 1);
}

void History::clear() { m_entries.clear(); }

QImage History::picture(int position) const {
  return isValid(position) ? decodePicture(at(position).encoded) : QImage();
}

QImage History::picture(int position, QSize fit) const {
  return isValid(position) ? FrameDecoder::decode(at(position).encoded, fit) : QImage();
}

int History::positionOf(const QString& pictureKey) const {
  // Movie frames have an empty picture key, so an empty one must not be looked up.
  if (pictureKey.isEmpty()) return 0;
  for (int i = count(); i >= 1; --i)
    if (at(i).pictureKey == pictureKey) return i;
  return 0;
}

bool History::markAlerted(int position) {
  // An invalid position also gives false.
  if (!isValid(position) || at(position).alerted) return false;
  Entry& e = m_entries[position - 1];
  e.alerted = true;
  // There is nothing to paint on, but the mark stays set.
  if (e.thumbnail.isNull()) return true;
  // The dot goes into the thumbnail itself, so every strip that shows it has it.
  e.thumbnail = e.thumbnail.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&e.thumbnail);
  p.setRenderHint(QPainter::Antialiasing);
  // On an 80 x 60 thumbnail the dot is 12 wide and starts at x = 65, y = 3, in the top right
  // corner.
  const int d = qMax(6, e.thumbnail.height() / 5);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(QColor(255, 120, 0));
  p.drawEllipse(QRectF(e.thumbnail.width() - d - 3, 3, d, d));
  return true;
}

QList<QImage> History::thumbnails() const {
  QList<QImage> out;
  out.reserve(m_entries.size());
  for (const Entry& e : m_entries) out.append(e.thumbnail);
  return out;
}

QString History::lastModifiedFor(const QString& address) const {
  // Searched from the end, so the newest match wins.
  for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
    const QString& key = m_entries.at(i).key;
    if (historykey::hasAddress(key) && historykey::address(key) == address)
      return historykey::lastModified(key);
  }
  return {};
}

int History::back() {
  if (isEmpty()) return 0;
  // From 0, when nothing is current, this goes to the newest entry.
  if (--m_current < 1) m_current = count();
  return m_current;
}

int History::forward() {
  if (isEmpty()) return 0;
  if (++m_current > count()) m_current = 1;
  return m_current;
}

int History::deleteCurrentAndStep(bool* removed) {
  const bool had = isValid(m_current);
  if (had) removeAt(m_current);
  if (removed) *removed = had;
  // Deleting 3 of 5 leaves the old 4 at position 3. Deleting 5 of 5 steps to 4, and deleting the
  // last one left gives 0.
  if (m_current > count()) --m_current;
  return isValid(m_current) ? m_current : 0;
}

bool History::deleteCurrentOnly() {
  if (!isValid(m_current)) return false;
  // After the newest is deleted m_current is one past the end, so check it with isValid() before
  // reading. back() then lands on the new newest and forward() on the oldest.
  removeAt(m_current);
  return true;
}

bool History::hasKey(const QString& key) const {
  for (const Entry& e : m_entries)
    if (e.key == key) return true;
  return false;
}

// Appends random digits until no entry has the key: "k" may become "k7", then "k73". Empty keys
// are left alone and may repeat.
QString History::uniqueKey(const QString& key) const {
  if (key.isEmpty()) return key;
  QString k = key;
  while (hasKey(k)) k += QString::number(QRandomGenerator::global()->bounded(10));
  return k;
}
