#pragma once

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

#include "common/AtomicSave.h"

// Makes one step of every save fail as the system would, while it lives.
// With a nameFilter only saves of files of that name fail.
class SaveFaults final : public atomicsave::StepHook {
 public:
  explicit SaveFaults(Step step = Step::Write, int code = ENOSPC, QString nameFilter = QString())
      : m_step(step), m_code(code), m_name(std::move(nameFilter)) {
    atomicsave::setStepHook(this);
  }
  ~SaveFaults() override { atomicsave::setStepHook(nullptr); }

  int before(Step step, const QString& target) override {
    if (step != m_step) return 0;
    if (!m_name.isEmpty() && QFileInfo(target).fileName() != m_name) return 0;
    ++m_failed;
    return m_code;
  }
  int failed() const { return m_failed; }

  // Our temporary files left in a folder.
  static QStringList leftOvers(const QString& folder) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
      if (atomicsave::isTemporaryName(name)) out << name;
    return out;
  }

 private:
  Step m_step;
  int m_code;
  QString m_name;
  int m_failed = 0;
};
