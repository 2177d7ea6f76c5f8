#pragma once

#include <QIcon>

// The tree's 16x16 images: from the desktop icon theme when it has them,
// else our own drawings.
namespace camicons {

QIcon cam();     // a page with a small camera in front
QIcon folder();  // a category

}  // namespace camicons
