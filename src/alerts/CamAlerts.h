#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "alerts/Alert.h"
#include "alerts/AlertSettings.h"
#include "alerts/ChangeWatch.h"
#include "alerts/DownWatch.h"

class CamFeed;
struct FetchError;
struct FeedPicture;
class QTimer;

// The alerts of one watched cam: give it the cam's pictures and failed
// fetches, and it tells each alert once, by `alert`.
class CamAlerts : public QObject {
  Q_OBJECT

 public:
  using Clock = std::function<QDateTime()>;

  CamAlerts(const QString& camName, const AlertSettings& settings, QObject* parent = nullptr);

  // Tests run on their own time; the cam's timer reads it as well.
  void setClock(Clock clock) { m_clock = std::move(clock); }
  void setSettings(const AlertSettings& settings);
  // Loads the cam's mask when its settings want one; a problem is told by `message`.
  void loadMask();

  // Takes the feed's pictures and failures from now on (live frames only as
  // the history samples them).
  void watch(const CamFeed* feed);

  QString camName() const { return m_name; }
  AlertSettings settings() const { return m_settings; }

 public Q_SLOTS:
  // decoded: the picture as the feed decoded it for its views, if it did; when
  // it is too narrow to judge, the bytes are decoded again on this thread.
  void picture(const QByteArray& encoded, const QString& pictureKey, const QImage& decoded = {});
  void failed(const QString& error);
  // A feed's reports, as watch() passes them on. A picture whose decode is too
  // small for detection has its bytes reduced on the decoder pool, never on
  // the calling thread; its change alert follows once that is done.
  void take(const FeedPicture& picture);
  void take(const FetchError& error);

 Q_SIGNALS:
  void alert(const Alert& alert);
  void message(const QString& text);

 private:
  Alert make(Alert::Kind kind) const;
  // A picture came: the down watch hears of it, and a cam that was down is back.
  void arrived(const QByteArray& encoded, const QString& pictureKey, const QDateTime& at);
  void tellChange(std::optional<double> score, const QByteArray& encoded, const QString& pictureKey,
                  const QDateTime& at);
  void reduceNext();
  void onReduced();
  void armDownTimer();
  void checkDown();
  void tellDown();

  QString m_name;
  AlertSettings m_settings;
  ChangeWatch m_change;
  DownWatch m_down;
  Clock m_clock;
  QTimer* m_downTimer;
  // A picture whose grey frame is made on the decoder pool; the newest that
  // came meanwhile waits for it, older ones are skipped.
  struct Reduction {
    QByteArray encoded;
    QString pictureKey;
    QDateTime at;
  };
  Reduction m_reducing;
  std::optional<Reduction> m_waiting;
  QFutureWatcher<std::optional<GreyFrame>> m_reduction;
};
