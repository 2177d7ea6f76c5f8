#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <vector>

#include "alerts/GreyFrame.h"

enum class Sensitivity { Low, Medium, High };

// Tells a change in a cam's scene from noise. The picture is cut into cells of
// 8 by 8 pixels of its grey frame; each cell's mean is compared with a slowly
// adapting background. A cell has changed when it differs by more than a
// multiple of its own noise, learned from the cam's recent pictures; a change
// is a share of the watched cells. A slow change of the whole scene's light
// (dawn, clouds) is followed, a sudden one (a light switched on) is not.
// Something that stays (a parked car) becomes background after a few pictures.
class ChangeDetector {
 public:
  static constexpr int kCell = 8;
  static constexpr int kLearningPictures = 8;

  enum class Verdict {
    Skipped,   // a picture detection cannot use
    Learning,  // background (re)started: too early to judge
    Still,
    Changed,
  };
  struct Result {
    Verdict verdict = Verdict::Skipped;
    double score = 0;  // share of watched cells that changed, 0 to 1
  };

  explicit ChangeDetector(Sensitivity sensitivity = Sensitivity::Medium);

  void setSensitivity(Sensitivity sensitivity) { m_sensitivity = sensitivity; }
  // Only cells whose centre lies inside are watched. The rectangle is in
  // fractions of the picture (0 to 1); an empty one watches everything.
  void setRegion(const QRectF& fraction);
  // Cells whose centre falls on a set (non-black) pixel of the mask, scaled to
  // the picture, are watched; a null mask watches everything. Both limits hold.
  void setMask(const QImage& mask);

  Result feed(const GreyFrame& frame);
  // Forget the background (the next picture starts learning again).
  void reset();

 private:
  struct Cell {
    float background = 0;
    float noise = 0;
    float previous = 0;
    int steady = 0;  // pictures in a row this changed cell has kept its value
    bool watched = true;
  };

  void start(const GreyFrame& frame, const std::vector<float>& means);
  void updateWatched();
  std::vector<float> cellMeans(const GreyFrame& frame) const;

  Sensitivity m_sensitivity;
  QRectF m_region;
  QImage m_mask;
  QSize m_frameSize;
  int m_columns = 0;
  int m_rows = 0;
  int m_seen = 0;
  std::vector<Cell> m_cells;
};
