#pragma once

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

class QAction;
class QMenu;
class QPainter;

// The viewer's picture view: keeps the picture at its natural size and shows it
// stretched over the whole control, or as large as fits with its shape kept. A left
// click zooms into what is shown, the wheel zooms around the pointer and dragging
// pans; another button opens a menu to restore the picture or make it the desktop
// background. Drawing is at the screen's device pixel ratio.
class ImageView : public QWidget {
  Q_OBJECT
  // The host stores this with its other view settings under this name.
  Q_PROPERTY(bool OriginalSize READ OriginalSize WRITE setOriginalSize)
 public:
  explicit ImageView(QWidget* parent = nullptr);

  // When on, the control takes the picture's natural size so it shows 1:1.
  bool OriginalSize() const { return m_originalSize; }
  void setOriginalSize(bool value);

  // Off stretches the picture over the whole control; on letterboxes it in the
  // window's background colour.
  bool KeepAspectRatio() const { return m_keepAspect; }
  void setKeepAspectRatio(bool value);

  // The unscaled picture; setting it shows it whole and raises PictureLoad.
  const QImage& Picture() const { return m_picO; }
  void setPicture(const QImage& p);
  // The next frame of the same scene, as from a live stream: a zoom or pan
  // stays on the same part of the scene (the frame may come at another size);
  // otherwise as setPicture.
  void setFrame(const QImage& p);
  const QImage& GetOriginalPic() const { return m_picO; }
  int IWidth() const { return m_picO.width(); }
  int IHeight() const { return m_picO.height(); }

  // The image as currently drawn, zoom included, at the control's size.
  QImage ShownImage() const;
  // The part of the picture currently shown, in picture pixels.
  QRectF ShownSource() const { return m_source; }
  // Where that part is drawn, in view pixels.
  QRectF ShownTarget() const;
  bool isZoomed() const;
  // Shows the whole picture again, undoing any zoom or pan.
  void Fit() { fillView(); }

  // Makes the image file the desktop background with the desktop's own tool.
  void SetWallpaper(const QString& FileName);

  QMenu* mnuRc = nullptr;
  QAction* mnuRcRe = nullptr;
  QAction* mnuRcDesk = nullptr;

 Q_SIGNALS:
  // Position in pixels from the picture's top-left corner.
  void MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, double X, double Y);
  void PictureLoad();
  // A click or the wheel changed the zoom: the host may want more detail.
  void Zoomed();
  // The desktop tool has been run (whether or not it succeeded).
  void WallpaperSet();

 public Q_SLOTS:
  void mnuRcRe_Click();
  void mnuRcDesk_Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void fillView();
  // The shown part of the picture in device pixels.
  QRectF deviceTarget() const;
  // Scales the picture for the view only when it was decoded for another size.
  void render() const;
  void draw(QPainter& painter, const QSize& pixels) const;

  QImage m_picO;
  QRectF m_source;
  bool m_originalSize = false;
  bool m_keepAspect = false;
  // A left-button drag: where it was last seen (global), and whether it has
  // moved far enough to be a drag rather than a click.
  QPointF m_dragFrom;
  bool m_pressed = false;
  bool m_dragging = false;
  mutable QImage m_scaled;
  mutable QSize m_renderedFor;
  mutable bool m_dirty = true;
};
