#pragma once

#include <QtTest>
#include <memory>
#include <utility>

#include "common/ProgramDir.h"
#include "support/SaveFaults.h"
#include "support/TmpfsMount.h"

// Makes every save in the program directory fail: by a fault injected into
// the save helper, or for real on a full file system (a small tmpfs mounted
// over the program directory, which needs root).
class FailingDisk {
 public:
  enum class Kind { Injected, Full };

  // The two ways every test of a failing save runs, with a name for its row.
  static QList<std::pair<Kind, const char*>> kinds() {
    return {{Kind::Injected, "injected fault"}, {Kind::Full, "full file system"}};
  }

  // A "disk" column with one row for each way.
  static void addRows() {
    QTest::addColumn<FailingDisk::Kind>("disk");
    for (const auto& [kind, row] : kinds()) QTest::newRow(row) << kind;
  }

  explicit FailingDisk(Kind kind) : m_kind(kind) {
    if (kind == Kind::Full) m_mount = std::make_unique<TmpfsMount>(programdir::path(), 512);
  }

  // Empty when the test can run; otherwise why not.
  QString whyNot() const {
    return m_mount && !m_mount->available() ? m_mount->whyNot() : QString();
  }

  // Once the old files are in place: every save from here on fails.
  bool startFailing(const QString& onlyName = QString()) {
    if (m_kind == Kind::Injected) {
      // At the sync, so that an empty file fails as well.
      m_faults = std::make_unique<SaveFaults>(SaveFaults::Step::Sync, ENOSPC, onlyName);
      return true;
    }
    return m_mount->fill();
  }
  // The program directory has room again.
  void stopFailing() {
    m_faults.reset();
    if (m_mount) QFile::remove(programdir::file(QStringLiteral("filler")));
  }

  static QStringList leftOvers() { return SaveFaults::leftOvers(programdir::path()); }

 private:
  Kind m_kind;
  std::unique_ptr<TmpfsMount> m_mount;
  std::unique_ptr<SaveFaults> m_faults;
};

Q_DECLARE_METATYPE(FailingDisk::Kind)
