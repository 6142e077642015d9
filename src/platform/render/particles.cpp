/*
 * Throws bursts of particles and moves them through world space until they die. Emit appends new
 * particles to live_, Update steps them and drops those past their life, and sizeOf and alphaOf
 * derive a particle's look from its age. The generator is reseeded at the start of a burst, so the
 * same order of bursts draws the same random numbers.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace ht {

namespace {
std::uint32_t gBursts = 0;  // seeds each burst differently, the same in every run
}

void ParticleBurst::describe(TypeBuilder<ParticleBurst>& t) {
  t.field("count", &ParticleBurst::count)
      .field("speed", &ParticleBurst::speed)
      .field("spread", &ParticleBurst::spread)
      .field("gravity", &ParticleBurst::gravity)
      .field("drag", &ParticleBurst::drag)
      .field("life", &ParticleBurst::life)
      .field("size", &ParticleBurst::size)
      .field("endSize", &ParticleBurst::endSize)
      .field("color", &ParticleBurst::color)
      .field("emitOnEnable", &ParticleBurst::emitOnEnable);
  t.op("Emit", &ParticleBurst::Emit);
}

float ParticleBurst::next() {
  // Unsigned overflow wraps, as the generator needs. The top 24 bits fit a float exactly, so the
  // result is at least 0 and below 1.
  state_ = state_ * 1664525u + 1013904223u;
  return static_cast<float>(state_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleBurst::Emit() {
  state_ = 2654435761u * ++gBursts;
  const Transform& t = transform();
  const glm::vec3 up = t.up(), right = t.right(), fwd = t.forward();
  const float cone = glm::radians(std::clamp(spread, 0.0f, 180.0f));
  const int n = std::clamp(count, 0, 512);
  for (int i = 0; i < n; ++i) {
    // Evenly over the cap of the cone, not bunched at its axis.
    const float cosMax = std::cos(cone);
    // At spread 45 cosMax is about 0.707, so c runs from 1 down towards 0.707; s is the sideways
    // length that keeps dir at length 1.
    const float c = 1 - next() * (1 - cosMax);
    const float s = std::sqrt(std::max(0.0f, 1 - c * c));
    const float a = next() * 6.2831853f;
    const glm::vec3 dir = up * c + (right * std::cos(a) + fwd * std::sin(a)) * s;
    Particle p;
    p.pos = t.position();
    p.vel = dir * speed * (0.5f + 0.5f * next());
    p.age = 0;
    // The floor keeps the divisions by p.life in sizeOf and alphaOf away from zero.
    p.life = std::max(0.01f, life * (0.7f + 0.3f * next()));
    live_.push_back(p);
  }
}

void ParticleBurst::OnEnable() {
  if (emitOnEnable) Emit();
}

void ParticleBurst::Update() {
  const float dt = Engine::current().time.deltaTime;
  if (dt <= 0 || live_.empty()) return;
  // Held at 0 so a long frame cannot reverse the motion: drag 4 with dt 0.5 would give -1.
  const float keep = std::max(0.0f, 1 - drag * dt);
  for (Particle& p : live_) {
    p.vel = p.vel * keep + glm::vec3(0, -gravity * dt, 0);
    p.pos += p.vel * dt;
    p.age += dt;
  }
  live_.erase(std::remove_if(live_.begin(), live_.end(), [](const Particle& p) { return p.age >= p.life; }),
              live_.end());
}

float ParticleBurst::sizeOf(const Particle& p) const {
  const float k = std::clamp(p.age / p.life, 0.0f, 1.0f);
  return size + (endSize - size) * k;
}

float ParticleBurst::alphaOf(const Particle& p) const {
  const float k = std::clamp(p.age / p.life, 0.0f, 1.0f);
  return color.w * (1 - k);
}

}  // namespace ht
