#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <optional>

#include "alerts/Alert.h"
#include "common/AtomicSave.h"

// A cam's mask: a picture the size the user drew it in, white where the cam
// is watched. One PNG file per cam in the program directory.
namespace alertmask {

// "mask-" and 16 hex digits of the URL field's hash, ".png".
QString fileName(const QString& urlField);

struct Loaded {
  enum class Problem { None, Missing, Unreadable };
  QImage mask;  // null unless loaded
  Problem problem = Problem::None;
};
Loaded load(const QString& urlField);
atomicsave::Result save(const QString& urlField, const QImage& mask);
atomicsave::Result remove(const QString& urlField);

// The message shown when a mask is set but cannot be used.
QString problemText(const QString& camName, Loaded::Problem problem);

}  // namespace alertmask

// alerts.log in the program directory: one line per alert, tab-separated
// time (ISO 8601 with the offset), cam name, kind and score. The file keeps its
// newest 10,000 lines.
class AlertLog {
 public:
  static constexpr int kMaxLines = 10000;

  // One line as read back.
  struct Entry {
    QDateTime when;
    QString camName;
    Alert::Kind kind = Alert::Kind::Change;
    double score = 0;
  };

  explicit AlertLog(const QString& path = {});

  atomicsave::Result append(const Alert& alert);
  QString path() const { return m_path; }
  // Every line that reads whole, oldest first; lines that do not (cut short,
  // edited by hand) are left out. Nothing when there is no log yet.
  QList<Entry> entries() const;

  static QByteArray lineOf(const Alert& alert);
  static std::optional<Entry> entryOf(QByteArrayView line);

 private:
  QString m_path;
};
