/*
 * Lets the user draw which part of a cam's picture is watched. MaskEditor loads the stored mask
 * and hands it with the picture to a MaskCanvas, whose mouse handlers write white or black
 * straight into m_mask while paintEvent() shows the result over the picture. The tool buttons, the
 * brush box and the All and None buttons only set the canvas's state or fill it. Nothing reaches
 * the disk until accept() saves the mask, so Cancel drops the drawing.
 */
#include "alerts/MaskEditor.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "alerts/AlertFiles.h"
#include "common/ProgramDir.h"

namespace {

// The editor stays small on screen whatever the cam's size.
constexpr int kCanvasWidth = 480;
constexpr int kCanvasHeight = 360;

// Fits the picture into 480 by 360 with its shape kept, enlarging small ones too: 1920 by 1080
// gives 480 by 270. The lower bound of 1 keeps a very long, thin picture from getting an empty
// canvas.
QSize canvasSize(const QImage& picture) {
  if (picture.isNull()) return {kCanvasWidth, kCanvasHeight};
  return picture.size().scaled(kCanvasWidth, kCanvasHeight, Qt::KeepAspectRatio).expandedTo({1, 1});
}

}  // namespace

MaskCanvas::MaskCanvas(const QImage& picture, const QImage& mask, QWidget* parent)
    : QWidget(parent) {
  const QSize size = canvasSize(picture);
  if (!picture.isNull())
    m_picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // A stored mask drawn over another size of picture is stretched to this one.
  m_mask = mask.isNull() ? QImage()
                         : mask.convertToFormat(QImage::Format_Grayscale8)
                               .scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  if (m_mask.isNull()) {
    m_mask = QImage(size, QImage::Format_Grayscale8);
    // A new QImage's memory is not initialised, so it has to be filled before it is shown or drawn
    // on.
    m_mask.fill(0);
  }
  // With the widget fixed at the mask's size, mouse positions serve as mask coordinates without
  // any conversion.
  setFixedSize(size);
  setCursor(Qt::CrossCursor);
}

void MaskCanvas::fill(bool watched) {
  m_mask.fill(watched ? 255 : 0);
  update();
}

void MaskCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (m_picture.isNull())
    p.fillRect(rect(), QColor(96, 96, 96));
  else
    p.drawImage(0, 0, m_picture);
  // Dim what is not watched, so the watched part shows as the picture itself.
  QImage shade(m_mask.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < m_mask.height(); ++y) {
    const uchar* in = m_mask.constScanLine(y);
    auto* out = reinterpret_cast<QRgb*>(shade.scanLine(y));
    // The scaled mask may hold greys, so 128 and up counts as watched. The shade colour is already
    // premultiplied: its blue of 40 stays below the alpha of 160.
    for (int x = 0; x < m_mask.width(); ++x) out[x] = in[x] >= 128 ? 0 : qRgba(0, 0, 40, 160);
  }
  p.drawImage(0, 0, shade);
  // The rectangle is only an outline during the drag; the mask changes on release.
  if (m_down && m_tool == Tool::Rectangle) {
    p.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
    p.drawRect(QRect(m_anchor, m_last).normalized());
  }
}

void MaskCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  m_down = true;
  m_anchor = m_last = event->position().toPoint();
  // A stroke from a point to itself leaves a dot through the round pen cap, so a plain click
  // paints too.
  if (m_tool != Tool::Rectangle) stroke(m_last, m_last);
}

void MaskCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!m_down) return;
  const QPoint at = event->position().toPoint();
  // Joining the last position to the new one leaves no gaps when the mouse moves fast between
  // events.
  if (m_tool != Tool::Rectangle) stroke(m_last, at);
  m_last = at;
  update();
}

void MaskCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_down || event->button() != Qt::LeftButton) return;
  m_down = false;
  m_last = event->position().toPoint();
  if (m_tool == Tool::Rectangle) {
    // A rectangle adds to the watched part and never erases. The corners may be dragged in either
    // order, and what lies outside the mask is cut off.
    QPainter p(&m_mask);
    p.fillRect(QRect(m_anchor, m_last).normalized().intersected(m_mask.rect()),
               QColor(255, 255, 255));
  }
  update();
}

void MaskCanvas::stroke(QPoint from, QPoint to) {
  QPainter p(&m_mask);
  // Without antialiasing a stroke writes just 0 or 255, with no grey edge to fall on either side
  // of the threshold.
  p.setRenderHint(QPainter::Antialiasing, false);
  const int grey = m_tool == Tool::Paint ? 255 : 0;
  p.setPen(QPen(QColor(grey, grey, grey), m_brush, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(from, to);
  update();
}

MaskEditor::MaskEditor(const QString& camName, const QString& urlField, const QImage& picture,
                       QWidget* parent)
    : QDialog(parent), m_urlField(urlField) {
  setObjectName(QStringLiteral("frmAlertMask"));
  setWindowTitle(tr("Alert mask - %1").arg(camName));
  const alertmask::Loaded stored = alertmask::load(urlField);
  m_canvas = new MaskCanvas(picture, stored.mask, this);
  m_canvas->setObjectName(QStringLiteral("picMask"));

  auto* tools = new QHBoxLayout;
  const auto tool = [&](const char* name, const QString& text, MaskCanvas::Tool t) {
    auto* button = new QRadioButton(text, this);
    button->setObjectName(QLatin1String(name));
    // Switching tools toggles two buttons, one off and one on; only the one turned on may set the
    // tool.
    connect(button, &QRadioButton::toggled, this, [this, t](bool on) {
      if (on) m_canvas->setTool(t);
    });
    tools->addWidget(button);
    return button;
  };
  // Checked after the connection is made, so this also sets the canvas's tool.
  tool("optMaskPaint", tr("Paint"), MaskCanvas::Tool::Paint)->setChecked(true);
  tool("optMaskErase", tr("Erase"), MaskCanvas::Tool::Erase);
  tool("optMaskRectangle", tr("Rectangle"), MaskCanvas::Tool::Rectangle);
  auto* brush = new QSpinBox(this);
  brush->setObjectName(QStringLiteral("spnMaskBrush"));
  brush->setRange(2, 200);
  // Set before the connection, so the canvas is not told; the value has to match the initial
  // m_brush of 24.
  brush->setValue(24);
  brush->setSuffix(tr(" px"));
  connect(brush, &QSpinBox::valueChanged, m_canvas, &MaskCanvas::setBrush);
  tools->addWidget(brush);
  auto* all = new QPushButton(tr("All"), this);
  all->setObjectName(QStringLiteral("btnMaskAll"));
  connect(all, &QPushButton::clicked, this, [this] { m_canvas->fill(true); });
  auto* none = new QPushButton(tr("None"), this);
  none->setObjectName(QStringLiteral("btnMaskNone"));
  connect(none, &QPushButton::clicked, this, [this] { m_canvas->fill(false); });
  tools->addWidget(all);
  tools->addWidget(none);

  m_problem = new QLabel(this);
  m_problem->setObjectName(QStringLiteral("lblMaskProblem"));
  m_problem->setWordWrap(true);
  // Other load problems are not shown, and the label stays empty.
  if (stored.problem == alertmask::Loaded::Problem::Unreadable)
    m_problem->setText(alertmask::problemText(camName, stored.problem));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &MaskEditor::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(tools);
  layout->addWidget(m_canvas, 0, Qt::AlignCenter);
  layout->addWidget(m_problem);
  layout->addWidget(buttons);
}

QImage MaskEditor::mask() const { return m_canvas->mask(); }

// Closes the dialog only after the mask has been saved; a failed save puts its reason in the
// label.
void MaskEditor::accept() {
  const atomicsave::Result saved = alertmask::save(m_urlField, m_canvas->mask());
  // The dialog stays open, so what was drawn is not lost.
  if (!saved)
    return m_problem->setText(
        atomicsave::failureText(programdir::file(alertmask::fileName(m_urlField)), saved));
  QDialog::accept();
}
