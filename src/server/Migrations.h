#pragma once

#include <QList>
#include <QStringList>

// The schema, built up by numbered steps. A database records the steps it has
// had; a step once shipped is never changed, only followed by a new one.
namespace migrations {

struct Step {
  int version;
  QStringList statements;
};

QList<Step> sqlite();
QList<Step> postgresql();

}  // namespace migrations
