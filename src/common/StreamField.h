#pragma once

#include <QString>

// URL fields that name a video stream (rtsp:// and rtsps://) rather than a
// web address, for the places that take a field from the user.
namespace streamfield {

bool isStream(const QString& url);

// The message for an extra header given with a stream's address, which has
// no place to send one; the input is refused with it.
QString extraHeaderRefused();
QString extraHeaderTitle();

}  // namespace streamfield
