/*
 * Turns a picture's age and a tile's phase into the short texts drawn on the tile, from the
 * arguments alone and without any stored state.
 */
#include "wall/TileStatus.h"

namespace tilestatus {

QString age(qint64 seconds) {
  if (seconds < 0) return {};
  // Units are whole and rounded down: 119 gives "1 min ago", 7199 gives "1 h ago".
  if (seconds < 60) return QString::number(seconds) + QStringLiteral(" s ago");
  if (seconds < 3600) return QString::number(seconds / 60) + QStringLiteral(" min ago");
  return QString::number(seconds / 3600) + QStringLiteral(" h ago");
}

QString state(Phase phase, const QString& error, int retryIn) {
  switch (phase) {
    case Phase::Waiting:
      return QStringLiteral("Waiting");
    case Phase::Connecting:
      return QStringLiteral("Connecting");
    case Phase::Live:
      return QStringLiteral("Live");
    case Phase::Failed:
      break;
  }
  // Only Failed gets here; the other phases ignore the error and the countdown.
  const QString what = error.isEmpty() ? QStringLiteral("Error") : error;
  return what + QStringLiteral(" - retrying in ") + QString::number(std::max(0, retryIn)) +
         QStringLiteral(" s");
}

}  // namespace tilestatus
