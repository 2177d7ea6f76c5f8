#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QtGlobal>

// The viewer's picture history: entries 1 (oldest) to count() (newest) and a
// current position. Each entry keeps its picture's encoded bytes and a small
// thumbnail; the full picture is decoded only when it is shown.
class History {
 public:
  static constexpr int kCapacity = 45;
  static constexpr QSize kThumbnailSize{80, 60};

  struct Entry {
    QByteArray encoded;
    QImage thumbnail;
    QSize size;
    QString key;
    // The URL field the picture was fetched with, port and extra header
    // included; empty for opened files and movie frames.
    QString source;
    // When a picture with an address was added (fetched); null otherwise.
    QDateTime fetched;
    // The feed's name for a fetched picture (FeedPicture::key), and whether
    // it raised an alert (its thumbnail then carries a dot).
    QString pictureKey;
    bool alerted = false;
  };

  int count() const { return int(m_entries.size()); }
  bool isEmpty() const { return m_entries.isEmpty(); }
  bool isValid(int position) const { return position >= 1 && position <= count(); }

  // A fetched or opened picture: with the capacity reached the oldest entry
  // goes first. Returns true when one was dropped. A key already in the list
  // gets more digits, so keys stay unique.
  bool addLimited(const QByteArray& encoded, const QImage& decoded, const QString& key,
                  const QString& source = QString());
  // The same, with the thumbnail made (off the UI thread) and the picture's own size.
  bool addLimitedPrepared(const QByteArray& encoded, const QImage& thumbnail, QSize size,
                          const QString& key, const QString& source = QString(),
                          const QString& pictureKey = QString());
  // A movie frame: no capacity limit.
  void append(const QByteArray& encoded, const QImage& decoded, const QString& key = QString());
  // The same, with the thumbnail already made (off the UI thread).
  void appendPrepared(const QByteArray& encoded, const QImage& thumbnail, QSize size);
  // The thumbnail kept for a picture; safe to call from any thread.
  static QImage makeThumbnail(const QImage& picture);
  void removeAt(int position);
  void clear();

  QImage picture(int position) const;  // decoded now
  // Decoded now to fit `fit` (device pixels), as the view shows it.
  QImage picture(int position, QSize fit) const;
  const QByteArray& bytes(int position) const { return at(position).encoded; }
  QImage thumbnail(int position) const { return at(position).thumbnail; }
  QSize size(int position) const { return at(position).size; }
  QString key(int position) const { return at(position).key; }
  QString source(int position) const { return at(position).source; }
  QDateTime fetched(int position) const { return at(position).fetched; }
  QList<QImage> thumbnails() const;

  // The entry of a fetched picture by its feed key; 0 when it is not kept.
  int positionOf(const QString& pictureKey) const;
  // Marks an entry as one that raised an alert: a dot on its thumbnail.
  // False when it was marked already.
  bool markAlerted(int position);
  bool isAlerted(int position) const { return at(position).alerted; }

  int current() const { return m_current; }
  void setCurrent(int position) {
    Q_ASSERT(position >= 0 && position <= count());
    m_current = position;
  }

  // The Last-Modified text of the newest entry stored under this address.
  QString lastModifiedFor(const QString& address) const;

  // Navigation: the position to show next, or 0 for nothing. They move the
  // current position; Back wraps from the oldest to the newest and Forward the
  // other way.
  int back();
  int forward();
  // The Delete button: removes the current entry; returns the position that
  // moved into its place (or the new newest), 0 when none is left there.
  int deleteCurrentAndStep(bool* removed = nullptr);
  // The Delete menu's "Current": removes the current entry, position kept.
  bool deleteCurrentOnly();

 private:
  const Entry& at(int position) const {
    // Positions count from 1; a 0 slipping through would read the wrong picture.
    Q_ASSERT(isValid(position));
    return m_entries.at(position - 1);
  }
  bool hasKey(const QString& key) const;
  QString uniqueKey(const QString& key) const;

  QList<Entry> m_entries;
  int m_current = 0;
};

// Decodes picture bytes (JPEG, GIF, BMP and the other formats Qt reads).
QImage decodePicture(const QByteArray& encoded);
