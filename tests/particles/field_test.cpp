// The flow's physics: no divergence (numerically, in double, converging at second order) and
// volumes kept by the kernel's steps. A field shaped the wrong way (the ceiling applied to the
// velocity instead of the potential) fails both, so the checks can tell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "fixture.h"
#include "particles/CurlParticleUtility.h"
#include "particles/curl_field.h"

using namespace CurlNoiseParticleSystem;

namespace {

using Field = std::function<void(const double p[3], double v[3])>;

struct Flow {
  field::Params params;
  std::array<int32_t, 512> table = Utility::CurlParticleUtility::CreateGrid(120331);
  explicit Flow(field::Inputs in = defaults()) : params(field::derive(in)) {}
  static field::Inputs defaults() {
    field::Inputs in;
    in.time = 3.7f;  // two rings alive
    in.risingForce[1] = 0.3f;
    return in;
  }
  Field velocity() const {
    return [this](const double p[3], double v[3]) {
      field::velocity<double>(params, table.data(), p, v);
    };
  }
};

// The mistake the potential avoids: the ceiling's ramp multiplying the velocity.
Field velocityShapedField() {
  static Flow noCeiling = [] {
    field::Inputs in = Flow::defaults();
    in.plumeHeight = 1e6f;
    return Flow(in);
  }();
  static Flow withCeiling;
  return [](const double p[3], double v[3]) {
    noCeiling.velocity()(p, v);
    const field::Params& P = withCeiling.params;
    double t = std::clamp((P.top - p[1]) / P.ceilingWidth, -1.0, 1.0);
    double c = t * (15 - 10 * t * t + 3 * t * t * t * t) / 8;
    for (int i = 0; i < 3; ++i) v[i] *= c;
  };
}

// Points in the plume under its ceiling, where every term of the flow acts.
std::vector<std::array<double, 3>> samples(int n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> xz(-1.5, 1.5), y(2.2, 4.8);
  std::vector<std::array<double, 3>> out;
  for (int i = 0; i < n; ++i) out.push_back({xz(rng), y(rng), xz(rng)});
  return out;
}

// |div v| over the size of v's gradient, by central differences of step h.
double relativeDivergence(const Field& f, const std::array<double, 3>& p, double h) {
  double J[3][3], div = 0, norm = 0;
  for (int j = 0; j < 3; ++j) {
    double a[3] = {p[0], p[1], p[2]}, b[3] = {p[0], p[1], p[2]}, va[3], vb[3];
    a[j] += h;
    b[j] -= h;
    f(a, va);
    f(b, vb);
    for (int i = 0; i < 3; ++i) J[i][j] = (va[i] - vb[i]) / (2 * h);
  }
  for (int i = 0; i < 3; ++i) {
    div += J[i][i];
    for (int j = 0; j < 3; ++j) norm += J[i][j] * J[i][j];
  }
  return std::fabs(div) / std::sqrt(norm);
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
  return v[v.size() / 2];
}

TEST(CurlField, HasNoDivergenceAndTheErrorShrinksAtSecondOrder) {
  Flow flow;
  Field right = flow.velocity(), wrong = velocityShapedField();
  for (bool fake : {false, true}) {
    SCOPED_TRACE(fake ? "Fake" : "Normal");
    field::Inputs in = Flow::defaults();
    in.useFake = fake;
    Flow f(in);
    Field v = f.velocity();
    std::vector<double> coarse, fine;
    double worst = 0;
    for (const auto& p : samples(200)) {
      coarse.push_back(relativeDivergence(v, p, 2e-4));
      fine.push_back(relativeDivergence(v, p, 1e-4));
      worst = std::max(worst, fine.back());
    }
    EXPECT_LT(worst, 1e-4);
    double order = std::log2(median(coarse) / median(fine));
    EXPECT_GT(order, 1.7);
    EXPECT_LT(order, 2.3);
  }
  std::vector<double> bad;
  for (const auto& p : samples(200)) bad.push_back(relativeDivergence(wrong, p, 1e-4));
  EXPECT_GT(median(bad), 1e-2);  // the checks see a wrong field
}

// A tetrahedron small beside the finest octave's wavelength (the flow is close to linear across
// it), under the plume's ceiling, relative to the effect's origin.
const double kTetra[4][3] = {
    {0.4, 3.4, 0.3}, {0.402, 3.4, 0.3}, {0.4, 3.402, 0.3}, {0.4, 3.4, 0.302}};
constexpr float kStep = 1.0f / 60;

double tetraVolume(const double q[4][3]) {
  double a[3], b[3], c[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = q[1][i] - q[0][i];
    b[i] = q[2][i] - q[0][i];
    c[i] = q[3][i] - q[0][i];
  }
  return std::fabs(a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0])) /
         6.0;
}

// 30 steps of the kernel's integration (CurlNoiseMain's midpoint step) through a field.
double volumeChange(const Field& f) {
  double q[4][3];
  std::copy(&kTetra[0][0], &kTetra[0][0] + 12, &q[0][0]);
  for (int s = 0; s < 30; ++s)
    for (auto& p : q) {
      double v[3], mid[3];
      f(p, v);
      for (int i = 0; i < 3; ++i) mid[i] = p[i] + v[i] * kStep / 2;
      f(mid, v);
      for (int i = 0; i < 3; ++i) p[i] += v[i] * kStep;
    }
  return tetraVolume(q) / tetraVolume(kTetra) - 1;
}

TEST(CurlField, ASmallTetrahedronKeepsItsVolume) {
  // Through the real kernel (CPU backend, float, the effect's own frames). The effect stands
  // 3 below the world origin so the corners' world coordinates are small (float spacing).
  engine::Engine engine;
  auto profile = std::make_shared<CurlParticleProfile>();
  profile->Seed = 120331;
  profile->RisingForce = {0, 0.3f, 0};
  CurlParticle* p = particles_test::makeEffect(8, particles_test::quad(), profile);
  p->transform().setPosition({0, -3, 0});
  p->_randomRange = 0;
  p->_minLifeTime = p->_maxLifeTime = 10;
  std::vector<ParticleParam> corners;
  for (const auto& c : kTetra)
    corners.push_back({{float(c[0]), float(c[1] - 3), float(c[2])}, {1, 1, 1}, 0});
  p->Burst(corners, 1);
  for (int s = 0; s < 30; ++s) engine.frame(kStep);
  auto ps = p->readParticles();
  double q[4][3];
  for (int i = 0; i < 4; ++i) {
    q[i][0] = ps[size_t(i)].position.x;
    q[i][1] = ps[size_t(i)].position.y;
    q[i][2] = ps[size_t(i)].position.z;
  }
  EXPECT_GT(std::fabs(q[0][1] + 3 - kTetra[0][1]) + std::fabs(q[0][0] - kTetra[0][0]), 0.05);
  EXPECT_NEAR(tetraVolume(q) / tetraVolume(kTetra), 1.0, 0.02);

  Flow flow;
  EXPECT_LT(std::fabs(volumeChange(flow.velocity())), 0.02);
  EXPECT_GT(std::fabs(volumeChange(velocityShapedField())), 0.02);
}

}  // namespace
