#pragma once

#include <QString>

class WebCam;

namespace bench {

// Prints every status text and event of the viewer as "status"/"event" lines.
void printCamEvents(WebCam& cam);
// "fetch <i> <ok|error> <ms> ms <bytes> bytes <w>x<h> history <n>".
void printFetchLine(int index, bool failed, qint64 nanoseconds, const WebCam& cam);
QString quoted(const QString& text);

}  // namespace bench
