/*
 * Turns a viewer's signals and fetch results into lines on the bench output. The connections have
 * no receiver object and capture nothing, so they last as long as the emitting object, and
 * connecting one viewer twice would print each event twice.
 */
#include "CamEvents.h"

#include "Bench.h"
#include "display/ImageView.h"
#include "support/ViewerParts.h"
#include "viewer/TextStrip.h"
#include "viewer/WebCam.h"

namespace bench {

QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

void printCamEvents(WebCam& cam) {
  QObject::connect(viewerparts::lbl(cam), &TextStrip::Printed,
                   [](const QString& t) { out() << "status " << quoted(t) << Qt::endl; });
  QObject::connect(&cam, &WebCam::Error,
                   [](const QString& e) { out() << "event Error " << quoted(e) << Qt::endl; });
  QObject::connect(&cam, &WebCam::ImageChange, [](const QString&, const QString& url) {
    out() << "event ImageChange " << quoted(url) << Qt::endl;
  });
  QObject::connect(&cam, &WebCam::Done, [] { out() << "event Done" << Qt::endl; });
}

// The size is that of the picture in the view at the time of the call, so call this once the fetch
// has ended.
void printFetchLine(int index, bool failed, qint64 nanoseconds, const WebCam& cam) {
  const QImage& shown = viewerparts::imgMain(cam)->Picture();
  out() << "fetch " << index << (failed ? " error " : " ok ") << ms(nanoseconds) << " ms "
        << cam.receivedBytes() << " bytes " << shown.width() << 'x' << shown.height() << " history "
        << cam.history().count() << Qt::endl;
}

}  // namespace bench
