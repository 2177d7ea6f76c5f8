#pragma once

#include <QIcon>

// The program's icon: a small camera, drawn so no image file is needed.
QIcon appIcon();
