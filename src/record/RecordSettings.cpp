/*
 * A dialog that edits the folder and the two limits of a RecordList. The constructor fills the
 * fields from the list, and result() puts their current values into a copy of it. browse() and
 * accept() both take the folder from result(), so they see the same cleaned path as the caller. An
 * empty folder stands for the default one throughout.
 */
#include "record/RecordSettings.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "common/Dialogs.h"
#include "record/RecordStore.h"

RecordSettings::RecordSettings(const RecordList& list, QWidget* parent)
    : QDialog(parent),
      m_list(list),
      m_folder(new QLineEdit(list.folder, this)),
      m_days(new QSpinBox(this)),
      m_gigabytes(new QDoubleSpinBox(this)) {
  setObjectName(QStringLiteral("frmRecordSettings"));
  setWindowTitle(QStringLiteral("Recording Settings"));
  m_folder->setObjectName(QStringLiteral("txtRecordFolder"));
  // Shows where recordings go while the field is empty.
  m_folder->setPlaceholderText(QDir::toNativeSeparators(recordstore::defaultRoot()));
  m_days->setObjectName(QStringLiteral("spnRecordDays"));
  // The range has to be set before the value: a spin box starts with 0 to 99 and would cut 365
  // days to 99.
  m_days->setRange(1, 3650);
  m_days->setSuffix(QStringLiteral(" days"));
  m_days->setValue(list.days);
  m_gigabytes->setObjectName(QStringLiteral("spnRecordGB"));
  m_gigabytes->setRange(0.1, 100000);
  // Values are rounded to one decimal, also in what result() returns.
  m_gigabytes->setDecimals(1);
  m_gigabytes->setSuffix(QStringLiteral(" GB"));
  m_gigabytes->setValue(list.gigabytes);

  auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
  browse->setObjectName(QStringLiteral("cmdRecordBrowse"));
  connect(browse, &QPushButton::clicked, this, &RecordSettings::browse);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(browse);

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("&Folder:"), folderRow);
  form->addRow(QStringLiteral("Keep at &most:"), m_days);
  form->addRow(QStringLiteral("&And at most:"), m_gigabytes);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &RecordSettings::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RecordSettings::reject);
}

RecordList RecordSettings::result() const {
  // Starts from the whole list so that the cams, which the dialog doesn't show, come through
  // unchanged.
  RecordList out = m_list;
  // A field with nothing but spaces counts as empty and so means the default folder.
  out.folder = QDir::fromNativeSeparators(m_folder->text().trimmed());
  out.days = m_days->value();
  out.gigabytes = m_gigabytes->value();
  return out;
}

void RecordSettings::browse() {
  // It opens where recordings go now, or as near to it as exists.
  QString start = result().folder;
  if (start.isEmpty()) start = recordstore::defaultRoot();
  // Climbs to the nearest folder that exists: for /a/b/c with only /a present it ends at /a. The
  // root is its own parent, which is where the break ends the climb.
  while (!start.isEmpty() && !QFileInfo(start).isDir()) {
    const QString up = QFileInfo(start).path();
    if (up == start) break;
    start = up;
  }
  const QString chosen =
      Dialogs::instance().folder(this, QStringLiteral("Recordings Folder"), start);
  // An empty answer leaves the field as it was.
  if (!chosen.isEmpty()) m_folder->setText(QDir::toNativeSeparators(chosen));
}

void RecordSettings::accept() {
  // A folder that cannot be made is said at once, not found out at the next picture.
  const QString folder = result().folder;
  // mkpath also creates missing parents and succeeds if the folder is already there. An empty
  // field is not checked.
  if (!folder.isEmpty() && !QDir().mkpath(folder)) {
    Dialogs::instance().message(
        this, QStringLiteral("Cannot create the folder %1.").arg(QDir::toNativeSeparators(folder)),
        windowTitle(), Dialogs::Icon::Warning);
    // Returning without the base accept() keeps the dialog open, so the path can be corrected.
    return;
  }
  QDialog::accept();
}
