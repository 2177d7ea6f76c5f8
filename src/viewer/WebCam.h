#pragma once

#include <QElapsedTimer>
#include <QLine>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "feed/CamFeed.h"
#include "net/CamUrl.h"
#include "viewer/History.h"

class FrameDecoder;
class LiveFeed;
class MovieProgressWindow;
class ImageView;
class MoviePlayer;
class MovieReader;
class MovieWriter;
class PicLabel;
class QAction;
class QMenu;
class QPlainTextEdit;
class QTimer;
class RefreshMenu;
class TextStrip;
class ThumbView;
class ViewerToolBar;

// The viewer control: a view over a cam's feed (fetched over HTTP/1.0 or HTTPS,
// refreshed on a countdown) that shows its pictures and keeps a history of the
// last ones.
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
  bool NewOnly() const { return m_feed->newOnly(); }
  void setNewOnly(bool value);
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

  // Movie and image files (see WebCamFiles.cpp).
  void LoadMovie(const QString& path);
  void Play();
  void CleanUp();

  // Shows a history entry with its number, and takes its address.
  void ShowHistoryEntry(int position);
  // A fetched picture from its encoded bytes, as a finished fetch adds it:
  // shown, stored, announced. False when the bytes are not a picture.
  bool AddFetchedPicture(const QByteArray& encoded, const QString& address,
                         const QString& lastModified = QString());
  bool thumbnailMode() const { return m_thumbnailMode; }
  bool fetching() const { return m_feed->fetching(); }
  // Body bytes received by the current or last fetch.
  qint64 receivedBytes() const;

  // The live stream's feed (frames received and shown, frame rate).
  const LiveFeed& liveFeed() const { return m_feed->live(); }
  // The cam's pictures over time, as this view shows them.
  const CamFeed& feed() const { return *m_feed; }
  // Whether a cam's stream goes over UDP (its stored setting).
  void setUdpFor(std::function<bool(const QString& urlField)> lookup) {
    m_feed->setUdpFor(std::move(lookup));
  }
  // A message of the viewer's own on the status line, kept there like an error.
  void showNotice(const QString& text);

  // The refresh period in seconds. Setting ticks the menu item with that
  // period, or the custom one captioned with it.
  int RefreshPeriod() const { return m_feed->countdown().period(); }
  void SetRefreshPeriod(int seconds);

  // The name a cam is known by, for the name Save As proposes.
  void setCamNameOf(std::function<QString(const QString& urlField)> nameOf) {
    m_camNameOf = std::move(nameOf);
  }

  // Milliseconds of silence that end a fetch (10 s; tests shorten it).
  void setInactivityInterval(int ms);

  // What the history holds, for hosts that read it.
  const History& history() const { return ilHis; }
  // The picture in view, as shown (maybe a reduced decoding).
  QImage shownPicture() const;
  // A host's message on the status line, shown until the next status.
  void tellStatus(const QString& text);
  // The Timer button's menu, where hosts add commands for the cam in view.
  QMenu* timerMenu() const;
  // Runs a toolbar button's command (item 0) or one of its menu items, as
  // long as the button is enabled in the current mode.
  void runToolBarCommand(int button, int item = 0);
  // The toolbar over a full-screen picture, shown while the mouse is at the top.
  bool toolBarShown() const;
  int toolBarHeight() const;
  void showToolBarOver(bool shown);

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
  // A picture of this cam raised an alert: its history thumbnail gets a dot,
  // now or when the picture reaches the history.
  void MarkAlertPicture(const QString& pictureKey);
  // Shows the history entry of that picture; false when it is no longer kept.
  bool ShowAlertPicture(const QString& pictureKey);

 private Q_SLOTS:
  // The toolbar's and the shortcuts' commands.
  void Back();
  void Forward();
  void StopFetch();
  void DeleteButton();
  void DeleteCurrent();
  void DeleteAll();
  void ToggleView();
  void TimerButton();
  // The shown picture, at its own size, onto the clipboard (Ctrl+C).
  void CopyPicture();
  // Undoes zoom, pan and moves (Ctrl+0).
  void FitPicture();

  // The feed's reports.
  void sckMain_DataArrival(const QByteArray& chunk);
  void sckMain_Redirect(const QString& urlField);
  // A new picture, decoded: a still or a live frame.
  void sckMain_Close(const FeedPicture& picture);
  void sckMain_NotModified();
  void sckMain_Error(const FetchError& error);
  // The server wants a login the fetch does not know: ask the user.
  void sckMain_Login(const CamFetch::LoginRequest& request);

  // The timers. tmrRe and tmrOut belong to the feed, which takes their
  // ticks itself; these two handlers do the same under the viewer's names.
  void tmrRe_Timer();
  void tmrFalse_Timer();
  void tmrTop_Timer();
  void tmrOut_Timer();
  void mnuTmrSel_Click(int index);

  // The parts' events.
  void tbMain_ButtonClick(int index);
  void tbMain_ButtonMenuClick(int index, int item);
  void imgMain_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers shift, double x, double y);
  void imgMain_PictureLoad();
  void tvMain_ImageClick(int ImgNum);
  void lblURl_Click();
  void lblPic_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void PrintText(const QString& text, TextStrip* strip, bool centred);
  // "Image n", or "Image N/A" for 0.
  void SetImageLabel(int position);
  // Points Url at an entry's address and tells the host, when it has one.
  void TakeEntryAddress(int position);
  // Opens and shows a picture file as Open Image does; false when it is none.
  bool OpenImageFile(const QString& path);
  // An opened image file, already shown in imgMain: added under an opened-file
  // key and made current. The thumbnail strip is not told.
  void AddOpenedPicture(const QByteArray& encoded, const QImage& picture);
  void connectFetch();
  // Points the view at a URL field; another cam empties the view.
  void takeCam(const QString& urlField);
  void fetchStarting();
  void unchanged(CamFeed::Unchanged why);
  void liveFrame(const FeedPicture& frame);
  // The size pictures are decoded to for the view, in device pixels; invalid
  // for their own: while zoomed, at Original Size, or stretched.
  QSize viewFit() const;
  // Decodes the shown history entry again, off the user-interface thread,
  // when the view now needs more of it than it shows.
  void sharpenView();
  void viewDecoded(const QImage& image, const QByteArray& encoded, quint64 tag);
  void addToHistory(const FeedPicture& picture);
  void endFetch();
  // "tt." plus the address's extension: the fetched picture as a file. A fetch
  // that ends without a picture leaves none.
  QString tempFileName() const;
  void writeTempFile(const QByteArray& body);
  void dropTempFile();
  void showPicture(const QImage& picture);
  // The shown picture at its own size, for saving and copying.
  QImage wholePicture() const;
  void layoutViewer();
  // Whether these two are the topmost child widgets, in this order.
  bool onTop(const QWidget* below, const QWidget* top) const;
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

  History ilHis;
  // Alerted pictures not yet in the history (the alert came first).
  QStringList m_pendingMarks;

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
  QTimer* tmrTop = nullptr;
  QAction* actCopyPicture = nullptr;
  QAction* actFitPicture = nullptr;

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
  bool m_originalSize = false;
  bool m_thumbnailMode = false;
  // An error (or notice) stays on the status line until the next fetch starts.
  bool m_holdStatus = false;

  CamFeed* m_feed = nullptr;
  // Decodes history entries again for the view (zoom, a larger window).
  FrameDecoder* m_viewDecoder = nullptr;
  quint64 m_viewTag = 0;
  QSize m_sharpening;          // the size being decoded for the view
  QElapsedTimer m_liveStatus;  // the frame rate is shown twice a second
  CamUrl m_address;            // the target of the running or last fetch
  QPoint m_keyOffsetTwips;
  QList<QLine> m_frame;  // the two white rectangles around an original-size picture
};
