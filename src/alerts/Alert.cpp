/*
 * Maps an alert's kind to its fixed lower-case word, with change as the fallback.
 */
#include "alerts/Alert.h"

QString kindName(Alert::Kind kind) {
  switch (kind) {
    case Alert::Kind::Down:
      return QStringLiteral("down");
    case Alert::Kind::Back:
      return QStringLiteral("back");
    case Alert::Kind::Change:
      break;
  }
  return QStringLiteral("change");
}
