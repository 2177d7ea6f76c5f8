/*
 * Joins an address, a date and random digits into one history key, and cuts the parts out again by
 * searching for the separator character.
 */
#include "viewer/HistoryKey.h"

#include <QRandomGenerator>
#include <QTime>

namespace historykey {

QString forFetch(const QString& address, const QString& lastModified) {
  auto* rng = QRandomGenerator::global();
  return address + separator() + lastModified + separator() + QString::number(rng->bounded(32000)) +
         QString::number(rng->bounded(200));
}

QString forOpenedFile() {
  auto* rng = QRandomGenerator::global();
  const float seconds = float(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0f;
  // The leading separator leaves the address part empty, so address() returns an empty string for
  // such a key.
  return separator() + QString::number(float(rng->generateDouble()) * 32000.0f) +
         QString::number(seconds * float(rng->generateDouble())) +
         QString::number(float(rng->generateDouble()) * 32000.0f);
}

QString address(const QString& key) {
  const qsizetype at = key.indexOf(separator());
  return at < 0 ? QString() : key.left(at);
}

QString lastModified(const QString& key) {
  const qsizetype first = key.indexOf(separator());
  if (first < 0) return {};
  const qsizetype second = key.indexOf(separator(), first + 1);
  // In "aÿdÿ57" the separators are at 1 and 3, so mid(2, 1) gives "d".
  return second < 0 ? key.mid(first + 1) : key.mid(first + 1, second - first - 1);
}

bool hasAddress(const QString& key) { return key.contains(separator()); }

}  // namespace historykey
