#include "alerts/ChangeDetector.h"

#include <algorithm>
#include <cmath>

namespace {

// Cell means vary by a level or two from JPEG alone, even on a still scene.
constexpr float kNoiseFloor = 2.0F;
// Background and noise follow the scene at these rates per picture.
constexpr float kBackgroundRate = 0.05F;
constexpr float kNoiseRate = 0.05F;
// A change of the whole scene's light by more than this many grey levels
// from one picture to the next is not dawn.
constexpr float kSlowLightStep = 6.0F;
// A changed cell that holds its new value this many pictures is taken in.
constexpr int kSteadyPictures = 3;

struct Level {
  float noiseFactor;  // a cell changed when it differs by this many noise levels
  double share;       // a picture changed when this share of cells did
};

Level levelOf(Sensitivity sensitivity) {
  switch (sensitivity) {
    case Sensitivity::Low:
      return {6.0F, 0.05};
    case Sensitivity::High:
      return {3.0F, 0.01};
    case Sensitivity::Medium:
      break;
  }
  return {4.0F, 0.02};
}

struct Light {
  double gain = 1;
  double offset = 0;
  float at(float v) const { return float(gain * v + offset); }
};

// Least squares of now against background over the cells given.
Light fitLight(const std::vector<float>& background, const std::vector<float>& now,
               const std::vector<bool>& use) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (!use[i]) continue;
    n += 1;
    sx += background[i];
    sy += now[i];
    sxx += double(background[i]) * background[i];
    sxy += double(background[i]) * now[i];
  }
  if (n < 2) return {};
  const double var = sxx - sx * sx / n;
  Light light;
  // A flat scene says nothing about gain: take the light as an offset.
  if (var > 1e-3 * n) light.gain = std::clamp((sxy - sx * sy / n) / var, 0.25, 4.0);
  light.offset = (sy - light.gain * sx) / n;
  return light;
}

// The scene's light, fitted twice: the second time without the cells the
// first fit leaves far off (a person, a car), so they do not bend it. A step
// too big for a slow change of light is not taken as one.
Light sceneLight(const std::vector<float>& background, const std::vector<float>& now,
                 const std::vector<float>& noise, float noiseFactor) {
  const std::size_t count = now.size();
  std::vector<bool> use(count, true);
  Light light = fitLight(background, now, use);
  for (std::size_t i = 0; i < count; ++i) {
    const float allowed = noiseFactor * std::max(noise[i], kNoiseFloor);
    use[i] = std::abs(now[i] - light.at(background[i])) <= allowed;
  }
  light = fitLight(background, now, use);
  double step = 0;
  for (std::size_t i = 0; i < count; ++i) step += std::abs(light.at(background[i]) - background[i]);
  step /= double(count);
  if (step > kSlowLightStep) light = {};
  return light;
}

}  // namespace

ChangeDetector::ChangeDetector(Sensitivity sensitivity) : m_sensitivity(sensitivity) {}

void ChangeDetector::setRegion(const QRectF& fraction) {
  m_region = fraction.normalized();
  updateWatched();
}

void ChangeDetector::setMask(const QImage& mask) {
  m_mask = mask.isNull() ? QImage() : mask.convertToFormat(QImage::Format_Grayscale8);
  updateWatched();
}

void ChangeDetector::reset() {
  m_seen = 0;
  m_cells.clear();
  m_frameSize = QSize();
}

void ChangeDetector::updateWatched() {
  for (int r = 0; r < m_rows; ++r) {
    for (int c = 0; c < m_columns; ++c) {
      const double fx = (c + 0.5) / m_columns;
      const double fy = (r + 0.5) / m_rows;
      bool watched = m_region.isEmpty() || m_region.contains(QPointF(fx, fy));
      if (watched && !m_mask.isNull()) {
        const int mx = std::min(m_mask.width() - 1, int(fx * m_mask.width()));
        const int my = std::min(m_mask.height() - 1, int(fy * m_mask.height()));
        watched = m_mask.constScanLine(my)[mx] != 0;
      }
      m_cells[std::size_t(r) * std::size_t(m_columns) + std::size_t(c)].watched = watched;
    }
  }
}

std::vector<float> ChangeDetector::cellMeans(const GreyFrame& frame) const {
  // Row by row, so the frame is read once in order.
  std::vector<int> sums(std::size_t(m_columns) * std::size_t(m_rows));
  for (int y = 0; y < m_rows * kCell; ++y) {
    const std::uint8_t* row = frame.pixels.data() + std::size_t(y) * std::size_t(frame.width);
    int* cellSums = sums.data() + std::size_t(y / kCell) * std::size_t(m_columns);
    for (int c = 0; c < m_columns; ++c) {
      int sum = 0;
      for (int x = 0; x < kCell; ++x) sum += row[c * kCell + x];
      cellSums[c] += sum;
    }
  }
  std::vector<float> means(sums.size());
  for (std::size_t i = 0; i < sums.size(); ++i) means[i] = float(sums[i]) / float(kCell * kCell);
  return means;
}

void ChangeDetector::start(const GreyFrame& frame, const std::vector<float>& means) {
  m_cells.assign(means.size(), Cell{});
  for (std::size_t i = 0; i < means.size(); ++i) {
    m_cells[i].background = means[i];
    m_cells[i].previous = means[i];
  }
  m_frameSize = frame.size();
  m_seen = 1;
  updateWatched();
}

ChangeDetector::Result ChangeDetector::feed(const GreyFrame& frame) {
  if (frame.width < kCell * 2 || frame.height < kCell * 2 ||
      frame.pixels.size() != std::size_t(frame.width) * std::size_t(frame.height))
    return {};
  if (frame.size() != m_frameSize) {
    m_columns = frame.width / kCell;
    m_rows = frame.height / kCell;
    start(frame, cellMeans(frame));
    return {Verdict::Learning, 0};
  }
  const std::vector<float> now = cellMeans(frame);
  const std::size_t count = now.size();
  const Level level = levelOf(m_sensitivity);

  std::vector<float> background(count);
  std::vector<float> noise(count);
  for (std::size_t i = 0; i < count; ++i) {
    background[i] = m_cells[i].background;
    noise[i] = m_cells[i].noise;
  }
  const Light light = sceneLight(background, now, noise, level.noiseFactor);

  const bool learning = m_seen < kLearningPictures;
  int watched = 0;
  int changed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Cell& cell = m_cells[i];
    const float expected = light.at(cell.background);
    const float diff = std::abs(now[i] - expected);
    const float allowed = level.noiseFactor * std::max(cell.noise, kNoiseFloor);
    if (learning) {
      // Running means while there is little to go on.
      const float rate = 1.0F / float(m_seen + 1);
      cell.background = expected + rate * (now[i] - expected);
      cell.noise += rate * (diff - cell.noise);
    } else if (diff <= allowed) {
      cell.background = expected + kBackgroundRate * (now[i] - expected);
      cell.noise += kNoiseRate * (diff - cell.noise);
      cell.steady = 0;
    } else {
      if (cell.watched) ++changed;
      cell.background = expected;
      cell.steady = std::abs(now[i] - cell.previous) <= allowed ? cell.steady + 1 : 0;
      if (cell.steady >= kSteadyPictures) {
        cell.background = now[i];
        cell.steady = 0;
      }
    }
    if (cell.watched) ++watched;
    cell.previous = now[i];
  }
  ++m_seen;
  if (learning) return {Verdict::Learning, 0};
  const double score = watched ? double(changed) / double(watched) : 0.0;
  return {score >= level.share ? Verdict::Changed : Verdict::Still, score};
}
