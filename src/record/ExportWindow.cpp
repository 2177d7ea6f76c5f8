/*
 * Lays out a dialog with a caption, an ExportPanel and a status label. The constructor hands the
 * pictures to the panel, which then runs the export itself; its done signal writes the outcome
 * into the status label.
 */
#include "record/ExportWindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "record/ExportPanel.h"

ExportWindow::ExportWindow(const QList<timelapse::Picture>& pictures, const QString& source,
                           QWidget* parent)
    : QDialog(parent), m_panel(new ExportPanel(this)), m_status(new QLabel(this)) {
  setObjectName(QStringLiteral("frmExportVideo"));
  setWindowTitle(QStringLiteral("Export Video"));
  auto* what =
      new QLabel(QStringLiteral("%1 pictures from %2").arg(pictures.size()).arg(source), this);
  what->setObjectName(QStringLiteral("lblExportWhat"));
  // The source text comes from the caller, so plain text keeps Qt from reading angle brackets in
  // it as markup. The status label, whose messages can hold a file path, is set the same way.
  what->setTextFormat(Qt::PlainText);
  m_panel->setObjectName(QStringLiteral("pnlExport"));
  m_panel->setPictures(pictures, source);
  m_status->setObjectName(QStringLiteral("lblExportStatus"));
  m_status->setWordWrap(true);
  m_status->setTextFormat(Qt::PlainText);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("cmdClose"));
  connect(buttons, &QDialogButtonBox::rejected, this, &ExportWindow::reject);
  auto* column = new QVBoxLayout(this);
  column->addWidget(what);
  column->addWidget(m_panel);
  column->addWidget(m_status);
  column->addWidget(buttons);
  connect(m_panel, &ExportPanel::done, m_status, &QLabel::setText);
}
