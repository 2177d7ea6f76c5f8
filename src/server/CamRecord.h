#pragma once

#include <QList>
#include <QString>

// One published cam as the directory serves it.
struct CamRecord {
  QString category;
  QString name;
  QString url;  // a URL field: the address, maybe char 1 and an extra header

  bool operator==(const CamRecord&) const = default;
};

using CamRecords = QList<CamRecord>;

// A submission waiting for an operator.
struct PendingCam {
  qint64 id = 0;
  CamRecord cam;
  QString address;         // who sent it
  qint64 submittedAt = 0;  // seconds since the epoch

  bool operator==(const PendingCam&) const = default;
};

// A submission the picture check turned down, with the reason.
struct RefusedCam {
  PendingCam cam;
  QString reason;

  bool operator==(const RefusedCam&) const = default;
};
