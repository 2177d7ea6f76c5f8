#pragma once

#include <QAction>
#include <QApplication>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

#include "display/ImageView.h"
#include "display/ThumbView.h"
#include "viewer/PicLabel.h"
#include "viewer/RefreshMenu.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

// The viewer's parts, found by the names the language file knows them by.
namespace viewerparts {

template <typename T>
T* find(const WebCam& cam, const char* name) {
  T* part = cam.findChild<T*>(QLatin1String(name));
  if (!part) qFatal("the viewer has no part named %s", name);
  return part;
}

inline ViewerToolBar* tbMain(const WebCam& cam) { return find<ViewerToolBar>(cam, "tbMain"); }
inline PicLabel* lblPic(const WebCam& cam) { return find<PicLabel>(cam, "lblPic"); }
inline ImageView* imgMain(const WebCam& cam) { return find<ImageView>(cam, "imgMain"); }
inline ThumbView* tvMain(const WebCam& cam) { return find<ThumbView>(cam, "tvMain"); }
inline TextStrip* lbl(const WebCam& cam) { return find<TextStrip>(cam, "lbl"); }
inline TextStrip* lblURl(const WebCam& cam) { return find<TextStrip>(cam, "lblURl"); }
inline QPlainTextEdit* txtDebug(const WebCam& cam) { return find<QPlainTextEdit>(cam, "txtDebug"); }
inline RefreshMenu* mnuTmr(const WebCam& cam) { return find<RefreshMenu>(cam, "mnuTmr"); }
inline QTimer* tmrRe(const WebCam& cam) { return find<QTimer>(cam, "tmrRe"); }
inline QTimer* tmrFalse(const WebCam& cam) { return find<QTimer>(cam, "tmrFalse"); }
inline QTimer* tmrTop(const WebCam& cam) { return find<QTimer>(cam, "tmrTop"); }
// The movie player's frame timer, made with the player at the first play.
inline QTimer* tmrPlay(const WebCam& cam) { return find<QTimer>(cam, "tmrPlay"); }
inline QAction* actCopyPicture(const WebCam& cam) { return find<QAction>(cam, "actCopyPicture"); }
inline QAction* actFitPicture(const WebCam& cam) { return find<QAction>(cam, "actFitPicture"); }

inline QToolButton* tbTimer(const WebCam& cam) { return find<QToolButton>(cam, "tbTimer"); }

// One interval of a running timer passes: its timeout goes out through the
// connections the program made, as the event loop would send it. A stopped
// timer sends nothing, as in the program, and false says so.
inline bool elapse(QTimer* timer) {
  if (!timer->isActive()) return false;
  if (!QMetaObject::invokeMethod(timer, "timeout")) qFatal("the timer's timeout did not go out");
  return true;
}

// A timer the test fires itself with elapse(): it starts and stops as in the
// program, but would not fire on its own for an hour.
inline void holdBack(QTimer* timer) { timer->setInterval(3600 * 1000); }

// Presses or releases the Timer button with a click, as the user does.
inline void setWatching(const WebCam& cam, bool on) {
  QToolButton* timer = tbTimer(cam);
  if (timer->isChecked() != on) timer->click();
}

// Chooses an item of the Timer button's refresh menu, as a click on it does.
inline void chooseRefresh(const WebCam& cam, int index) { mnuTmr(cam)->item(index)->trigger(); }

// The pointer moves over the picture to `at`, with these buttons held.
inline void movePointer(const WebCam& cam, QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
  ImageView* view = imgMain(cam);
  QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QApplication::sendEvent(view, &move);
}

}  // namespace viewerparts
