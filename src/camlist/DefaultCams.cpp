/*
 * Holds the starter cams as a fixed table, in the same record form that parsing a list file gives,
 * so both can be handled alike.
 */
#include "camlist/DefaultCams.h"

const std::vector<listfile::Record>& defaultCams() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls cost nothing. The strings of a row go by position: category, name, address
  // field; two swapped ones would still compile. Names should stay within Windows-1252, because
  // listfile::encode() writes other characters as a question mark. The header states how many cams
  // each category has and must follow changes here.
  static const std::vector<listfile::Record> cams = {
      {QStringLiteral("Cities"), QStringLiteral("NewYork, NY"),
       QStringLiteral("https://511ny.org/map/Cctv/4616121--17")},
      {QStringLiteral("Cities"), QStringLiteral("Miami, FL"),
       QStringLiteral("https://fl511.com/map/Cctv/3127--9")},
      {QStringLiteral("Cities"), QStringLiteral("Boston, MA"),
       QStringLiteral("https://newengland511.org/map/Cctv/1076")},
      {QStringLiteral("Cities"), QStringLiteral("Las Vegas, NV"),
       QStringLiteral("https://www.nvroads.com/map/Cctv/2350")},
      {QStringLiteral("Cities"), QStringLiteral("L.A., CA"),
       QStringLiteral("https://cwwp2.dot.ca.gov/data/d7/cctv/image/i405wilshireblvd/"
                      "i405wilshireblvd.jpg")},
      {QStringLiteral("Cities"), QStringLiteral("Seattle, WA"),
       QStringLiteral("https://images.wsdot.wa.gov/nw/005vc16519.jpg")},
      {QStringLiteral("Cities"), QStringLiteral("Trafalgar Sq., London"),
       QStringLiteral("https://s3-eu-west-1.amazonaws.com/jamcams.tfl.gov.uk/00001.07450.jpg")},
      {QStringLiteral("Cities"), QStringLiteral("Dublin, Ireland"),
       QStringLiteral("https://www.dublincity.ie/trafficcams/images/cam_024.jpg")},
      {QStringLiteral("Cities"), QStringLiteral("Quito, Ecuador"),
       QStringLiteral("https://www.quito.gob.ec/webcams/centro_historico.jpg")},
      {QStringLiteral("Cities"), QStringLiteral("Maui, HI"),
       QStringLiteral("https://www.mauiwebcam.com/cams/kihei.jpg")},
      {QStringLiteral("Cities"), QStringLiteral("Howell, MI"),
       QStringLiteral("https://micamerasimages.net/thumbs/mdot_i96_at_m59.jpg")},
      {QStringLiteral("Sights"), QStringLiteral("Big Ben"),
       QStringLiteral("https://s3-eu-west-1.amazonaws.com/jamcams.tfl.gov.uk/00001.04542.jpg")},
  };
  return cams;
}
