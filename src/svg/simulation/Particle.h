#pragma once

#include "math/Vec.h"

namespace tyx::svg {

class Drawable;

// One record of a particle system's pool. A record is on exactly one of the
// system's two lists: the live list (doubly linked, newest first) or the
// free list (linked through `next`).
struct Particle {
    Drawable* drawable = nullptr; // drawn for the particle; owned by the emitter that spawned it
    math::Vec2 position;          // scene position
    math::Vec2 previousPosition;  // position before the last step
    math::Vec2 velocity;          // direction and magnitude of motion
    float speed = 0;              // multiplier of the velocity when moving
    float size = 0;               // drawing scale; the particle dies below 0.01
    float shrink = 0;             // size lost per time unit
    float life = 0;               // remaining time; the particle dies below 0
    Particle* prev = nullptr;
    Particle* next = nullptr;
};

} // namespace tyx::svg
