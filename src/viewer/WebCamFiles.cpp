// Image and movie file commands of the viewer.
#include "viewer/WebCam.h"

void WebCam::OpenImage() {}
void WebCam::SaveImage() {}
void WebCam::OpenMovie() {}
void WebCam::SaveMovieCommand() {}
// item 0 is the button itself; 1 to 3 are "Fast", "Normal" and "Slow".
void WebCam::PlayMovie(int) {}
void WebCam::StopMovie() {}
void WebCam::LoadMovie(const QString&) {}
void WebCam::Play() {}
void WebCam::CleanUp() {}
