/*
 * A label that records what is asked of it instead of loading pictures: setters store their
 * values, Refresh and CleanUp count their calls, and LoadMovie collects paths.
 */
#pragma once

// Temporary stand-in for the viewer until it is in.

#include <QLabel>
#include <QString>

class ViewerStandIn : public QLabel {
  Q_OBJECT
 public:
  explicit ViewerStandIn(QWidget* parent = nullptr) : QLabel(parent) { setFrameShape(Box); }
  QString Url() const { return url_; }
  void setUrl(const QString& url) {
    url_ =
        url.left(7).compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0 ? url.mid(7) : url;
  }
  void Refresh(const QString& = {}) { ++refreshes; }
  void LoadMovie(const QString& path) { movies << path; }
  void CleanUp() { ++cleanUps; }
  bool ShowToolBar() const { return toolBar_; }
  void setShowToolBar(bool on) { toolBar_ = on; }
  bool NewOnly() const { return newOnly_; }
  void setNewOnly(bool on) { newOnly_ = on; }
  bool OriginalSize() const { return originalSize_; }
  void setOriginalSize(bool on) { originalSize_ = on; }
  void OpenWeb(const QString&) {}

  int refreshes = 0;
  int cleanUps = 0;
  QStringList movies;

 Q_SIGNALS:
  void ImageChange(const QString& name, const QString& url);

 private:
  QString url_;
  bool toolBar_ = true;
  bool newOnly_ = true;
  bool originalSize_ = false;
};
