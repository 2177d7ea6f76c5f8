#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "record/RecordBudget.h"
#include "record/RecordList.h"
#include "record/Recorder.h"

class CamFeed;
struct FeedPicture;

// Records every cam of the list, shown or not, for as long as the program
// runs (the tray included): each cam has a CamFeed of its own, watching at
// the cam's period (every 5 s when it has none), and each new picture goes to
// its recorder. A live stream keeps one frame per period. A cam that a shared
// feed (the viewer's, a wall tile's) watches takes that feed's pictures
// instead, so it is not fetched twice; its own feed waits meanwhile.
class RecordingService : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDefaultFetchSeconds = 5;

  explicit RecordingService(QObject* parent = nullptr);
  ~RecordingService() override;

  // Starts recording the cams of list (stopping those no longer in it) and
  // checks the budget once.
  void apply(const RecordList& list);
  const RecordList& list() const { return m_list; }

  bool isRecording(const QString& urlField) const;
  // Starts or stops one cam; the caller saves list() to pref.ini.
  void setRecording(const QString& name, const QString& urlField, bool on);

  // The cam's state, or Recording when it is not recorded.
  Recorder::State state(const QString& urlField) const;
  QString stateText(const QString& urlField) const;
  Recorder* recorder(const QString& urlField) const;

  // A feed the program shows: while it watches a recorded cam, that cam's
  // pictures come from it. Not owned; it may be deleted at any time.
  void share(const CamFeed* feed);
  // The feed a recorded cam's pictures come from now, or null.
  const CamFeed* source(const QString& urlField) const;

 Q_SIGNALS:
  // A cam started or stopped being recorded, or its recorder changed state.
  void changed(const QString& urlField);

 private:
  struct Cam;
  void startCam(const RecordList::Cam& cam);
  // False when the recorder held the picture back (see Recorder::picture).
  bool take(Cam& cam, const FeedPicture& picture);
  // Points each cam at the shared feed that watches it, else its own.
  void rebind();
  void bind(Cam& cam);

  RecordList m_list;
  std::unique_ptr<RecordBudget> m_budget;
  QHash<QString, std::shared_ptr<Cam>> m_cams;  // by URL field
  QList<QPointer<const CamFeed>> m_shared;
};
