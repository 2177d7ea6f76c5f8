#pragma once

#include <QElapsedTimer>
#include <QLine>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "net/CamAddress.h"
#include "net/CamFetch.h"
#include "viewer/History.h"
#include "viewer/RefreshCountdown.h"

class CamFetch;
class LiveFeed;
class MovieProgressWindow;
class ImageView;
class MoviePlayer;
class MovieReader;
class MovieWriter;
class PicLabel;
class QAction;
class QPlainTextEdit;
class QTimer;
class RefreshMenu;
class TextStrip;
class ThumbView;
class ViewerToolBar;

// The viewer control: fetches a cam's picture over HTTP/1.0 (or HTTPS), shows
// it, keeps a history of the last pictures and refreshes on a countdown.
class WebCam : public QWidget {
  Q_OBJECT
 public:
  explicit WebCam(QWidget* parent = nullptr);
  ~WebCam() override;

  // The URL field of the current cam. Setting drops a leading "http://" and
  // starts no fetch.
  QString Url() const { return m_url; }
  void setUrl(const QString& value);
  bool ShowStatus() const { return m_showStatus; }
  void setShowStatus(bool value) { m_showStatus = value; }
  bool ShowToolBar() const { return m_showToolBar; }
  void setShowToolBar(bool value);
  // Full screen: the picture alone on black; the toolbar only when shown from
  // outside, over the picture. The stored toolbar choice stays as it was.
  void setPictureAlone(bool alone);
  bool NewOnly() const { return m_newOnly; }
  void setNewOnly(bool value) { m_newOnly = value; }
  bool OriginalSize() const { return m_originalSize; }
  void setOriginalSize(bool value);
  // On: the picture keeps its shape, with bars around it; off: stretched.
  bool KeepAspectRatio() const;
  void setKeepAspectRatio(bool value);

  // Settings a host stores: only values that differ from the defaults.
  QVariantMap WriteProperties() const;
  // Takes stored values as they are, without the setters' side effects.
  void ReadProperties(const QVariantMap& stored);

  // Starts a fetch of the address, or of Url when it is empty.
  void Refresh(const QString& address = QString());
  void OpenWeb(const QString& address);
  void PrintText(const QString& text, TextStrip* strip, bool centred);

  // Movie and image files (see WebCamFiles.cpp).
  void LoadMovie(const QString& path);
  void Play();
  void CleanUp();
  // Opens and shows a picture file as Open Image does; false when it is none.
  bool OpenImageFile(const QString& path);
  // The shown picture, at its own size, onto the clipboard (Ctrl+C).
  void CopyPicture();
  // Undoes zoom, pan and moves (Ctrl+0).
  void FitPicture();

  // History commands, also used by the movie and file commands.
  void ShowHistoryEntry(int position);
  // Points Url at an entry's address and tells the host, when it has one.
  void TakeEntryAddress(int position);
  // An opened image file, already shown in imgMain: added under an opened-file
  // key and made current. The thumbnail strip is not told.
  void AddOpenedPicture(const QByteArray& encoded, const QImage& picture);
  // A fetched picture from its encoded bytes, as a finished fetch adds it:
  // shown, stored, announced. False when the bytes are not a picture.
  bool AddFetchedPicture(const QByteArray& encoded, const QString& address,
                         const QString& lastModified = QString());
  // "Image n", or "Image N/A" for 0.
  void SetImageLabel(int position);
  bool thumbnailMode() const { return m_thumbnailMode; }
  bool fetching() const { return m_fetching; }
  // Body bytes received by the current or last fetch.
  qint64 receivedBytes() const;

  // The live stream's feed (frames received and shown, frame rate).
  const LiveFeed& liveFeed() const { return *m_live; }

  // The refresh period in seconds. Setting ticks the menu item with that
  // period, or the custom one captioned with it.
  int RefreshPeriod() const { return countdown.period(); }
  void SetRefreshPeriod(int seconds);

  // The name a cam is known by, for the name Save As proposes.
  void setCamNameOf(std::function<QString(const QString& urlField)> nameOf) {
    m_camNameOf = std::move(nameOf);
  }

  // Milliseconds of silence that end a fetch (10 s; tests shorten it).
  void setInactivityInterval(int ms);

  History ilHis;
  RefreshCountdown countdown;

  ViewerToolBar* tbMain = nullptr;
  PicLabel* lblPic = nullptr;
  ImageView* imgMain = nullptr;
  ThumbView* tvMain = nullptr;
  TextStrip* lbl = nullptr;
  TextStrip* lblURl = nullptr;
  QPlainTextEdit* txtDebug = nullptr;
  RefreshMenu* mnuTmr = nullptr;
  QTimer* tmrRe = nullptr;
  QTimer* tmrOut = nullptr;
  QTimer* tmrFalse = nullptr;
  QTimer* tmrTop = nullptr;  // tmrOut is the fetch's own silence timer
  QAction* actCopyPicture = nullptr;
  QAction* actFitPicture = nullptr;

 Q_SIGNALS:
  void Error(const QString& Err);
  void ImageChange(const QString& Name, const QString& Url);
  void Done();
  // A stored setting changed (the name as in WriteProperties).
  void PropertyChanged(const QString& name);
  // A movie save or load has ended, whether or not it succeeded.
  void MovieFinished();
  // A live frame was handed to the view, latencyMs after its part arrived.
  void LiveFrame(double latencyMs);

 public Q_SLOTS:
  // The fetch engine's reports.
  void sckMain_DataArrival(const QByteArray& chunk);
  void sckMain_Redirect(const QString& urlField);
  void sckMain_Close(const QByteArray& body, const QString& address, const QString& eventAddress,
                     const QString& lastModified);
  void sckMain_NotModified();
  void sckMain_Error(const QString& status, const QString& event);
  // The server wants a login the fetch does not know: ask the user.
  void sckMain_Login(const CamFetch::LoginRequest& request);

  void tmrRe_Timer();
  void tmrOut_Timer();
  void tmrFalse_Timer();
  void tmrTop_Timer();
  void mnuTmrSel_Click(int index);

  void tbMain_ButtonClick(int index);
  void tbMain_ButtonMenuClick(int index, int item);

  void imgMain_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, double x, double y);
  void imgMain_PictureLoad();
  void tvMain_ImageClick(int ImgNum);
  void lblURl_Click();
  void lblPic_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);

  void Back();
  void Forward();
  void StopFetch();
  void DeleteButton();
  void DeleteCurrent();
  void DeleteAll();
  void ToggleView();
  void TimerButton();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void connectFetch();
  // Live streams (WebCamLive.cpp).
  void connectLive();
  void livePart(const QByteArray& encoded, const QString& address, const QString& eventAddress,
                const QString& lastModified);
  void liveFrame(const QImage& image, const QByteArray& encoded, bool sample, double latencyMs);
  void liveEnded(const QString& status, const QString& event);
  void stopLive();
  // The size live frames are decoded to; invalid for their own.
  QSize liveFit() const;
  // Shows a fetched picture and adds it to the history.
  void addFetchedPicture(const QByteArray& encoded, const QImage& picture, const QString& address,
                         const QString& lastModified, const QString& eventAddress,
                         const QString& source = QString());
  void addToHistory(const QByteArray& encoded, const QImage& picture, const QString& address,
                    const QString& lastModified, const QString& eventAddress,
                    const QString& source);
  void endFetch();
  // "tt." plus the address's extension: the fetched picture as a file. A fetch
  // that ends without a picture leaves none.
  QString tempFileName() const;
  // The countdown after a fetch: the period again, or a growing wait after failures.
  void fetchFinished();
  void fetchFailed();
  void writeTempFile(const QByteArray& body);
  void dropTempFile();
  void showPicture(const QImage& picture);
  void layoutViewer();
  // Whether these two are the topmost child widgets, in this order.
  bool onTop(const QWidget* below, const QWidget* top) const;
  // A message of the viewer's own on the status line, kept there like an error.
  void showNotice(const QString& text);
  void trackStatus(const QString& printed);
  void setCustomPeriod(int seconds);

  // Commands of the file developer's part (WebCamFiles.cpp).
  void OpenImage();
  void SaveImage();
  void OpenMovie();
  void SaveMovieCommand();
  void PlayMovie(int item);
  void StopMovie();
  void SaveMovie(const QString& path);
  void movieLoadEnded(int result);
  MovieProgressWindow* openMovieWindow(QPointer<MovieProgressWindow>& window,
                                       const QString& caption);
  static void closeMovieWindow(QPointer<MovieProgressWindow>& window);
  MovieReader* movieReader();
  MovieWriter* movieWriter();
  MoviePlayer* moviePlayer();

  // Movie state; the helpers are made on first use (WebCamFiles.cpp).
  MovieReader* m_movieReader = nullptr;
  MovieWriter* m_movieWriter = nullptr;
  MoviePlayer* m_moviePlayer = nullptr;
  QPointer<MovieProgressWindow> m_loadWindow;
  QPointer<MovieProgressWindow> m_saveWindow;
  float m_frameDelay = 0;  // seconds per picture while playing
  bool m_loadFromMenu = false;

  QString m_url;
  QString m_fetchUrl;  // the URL field of the running or last fetch
  bool m_showStatus = true;
  bool m_showToolBar = true;
  bool m_pictureAlone = false;
  std::function<QString(const QString&)> m_camNameOf;
  bool m_newOnly = true;
  bool m_originalSize = false;
  bool m_thumbnailMode = false;
  // An error (or notice) stays on the status line until the next fetch starts.
  bool m_holdStatus = false;

  CamFetch* m_fetch = nullptr;
  LiveFeed* m_live = nullptr;
  QString m_liveAddress;  // where the running stream's frames are stored
  QString m_liveEventAddress;
  QString m_liveLastModified;
  QElapsedTimer m_liveStatus;  // the frame rate is shown twice a second
  CamAddress m_address;        // the target of the running or last fetch
  bool m_fetching = false;
  int m_failures = 0;  // failed fetches in a row
  QByteArray m_previousBody;
  QPoint m_keyOffsetTwips;
  QList<QLine> m_frame;  // the two white rectangles around an original-size picture
};
