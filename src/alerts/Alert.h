#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>

// One thing worth telling the user about a cam.
struct Alert {
  enum class Kind { Change, Down, Back };

  Kind kind = Kind::Change;
  QString camName;
  QString urlField;
  QDateTime when;
  double score = 0;    // share of watched cells changed; 0 for down and back
  QDateTime since;     // down: the first failed fetch in the row
  QString error;       // down: the last fetch's failure
  QByteArray picture;  // change and back: the picture, as fetched
  QString pictureKey;  // its address, the character 255 and its arrival time
};

Q_DECLARE_METATYPE(Alert)

// "change", "down", "back": the kind as alerts.log writes it.
QString kindName(Alert::Kind kind);
