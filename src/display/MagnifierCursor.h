#pragma once

#include <QCursor>

// The picture view's pointer: a 32x32 magnifying glass, hot spot in the lens.
QCursor magnifierCursor();
