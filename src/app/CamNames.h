#pragma once

#include <QString>

class CamStore;
class Favorites;

namespace camnames {

// The name a cam goes by: its name in the cam list, else its favorite's name;
// empty when neither knows the (normalised) address.
QString nameOf(const QString& url, const CamStore& list, const Favorites& favorites);

}  // namespace camnames
