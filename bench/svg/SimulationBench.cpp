// Simulation cost per frame: a particle system kept at 10 000 live particles
// (stepped, then drawn into a drawable that does nothing, so the system's own
// placement work is measured), and a spring chain of 1 000 points. Counters:
//   allocs_per_frame  heap allocations per frame once warm (expected 0)
//   live              live particles at the end
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

#include "svg/Group.h"
#include "svg/simulation/CircleCollider.h"
#include "svg/simulation/CircleEmitter.h"
#include "svg/simulation/GravityForce.h"
#include "svg/simulation/ParticleSystem.h"
#include "svg/simulation/SpringConstraintFunction.h"
#include "svg/simulation/SpringForceFunction.h"
#include "svg/simulation/SpringSystem.h"
#include "vg/Context.h"

namespace {

size_t allocationCount = 0;

} // namespace

// Counting allocator for the whole benchmark program. GCC sees the
// replaced delete free memory that the replaced new took from malloc and
// warns of a mismatch that is not one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    ++allocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    ++allocationCount;
    return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace tyx;
using core::Ref;

class NullShape : public svg::Drawable {
public:
    Ref<svg::Node> clone() const override { return Ref<svg::Node>(new NullShape); }
    void draw(vg::Context&, const math::Mat3&, const svg::NodeTransform& t) override { sink += t.worldMatrix.m[0][2]; }
    void computeBounds() override {}
    float sink = 0;
};

void ParticleStepAndDraw(benchmark::State& state) {
    Ref<svg::Group> root(new svg::Group);
    Ref<svg::ParticleSystem> system(new svg::ParticleSystem);
    system->setMaxParticles(10000);
    Ref<NullShape> dot(new NullShape);
    Ref<svg::CircleEmitter> emitter(new svg::CircleEmitter);
    emitter->particle = dot;
    emitter->rate = 4000; // with life 4 the pool stays full
    emitter->life = 4;
    emitter->shrink = 0;
    Ref<svg::GravityForce> gravity(new svg::GravityForce);
    Ref<svg::CircleCollider> collider(new svg::CircleCollider);
    collider->radius = 50;
    collider->strength = 2;
    for (Ref<svg::Node> node : {Ref<svg::Node>(system), Ref<svg::Node>(dot), Ref<svg::Node>(emitter),
                                Ref<svg::Node>(gravity), Ref<svg::Node>(collider)})
        root->appendChild(node);
    system->emitters().push_back(emitter);
    system->forces().push_back(gravity);
    system->colliders().push_back(collider);
    vg::Context context; // not initiated: the null drawable never touches it
    double time = 0;
    auto frame = [&] {
        time += 1 / 60.0;
        root->update(time);
        system->step();
        system->draw(context, math::Mat3::identity(), system->transform());
    };
    for (int i = 0; i < 300; ++i)
        frame(); // warm: the pool fills
    const size_t before = allocationCount;
    for (auto _ : state)
        frame();
    state.counters["allocs_per_frame"] = double(allocationCount - before) / double(state.iterations());
    state.counters["live"] = double(system->liveCount());
    benchmark::DoNotOptimize(dot->sink);
}
BENCHMARK(ParticleStepAndDraw)->Unit(benchmark::kMicrosecond);

void SpringChain(benchmark::State& state) {
    Ref<svg::Group> root(new svg::Group);
    Ref<svg::SpringSystem> springs(new svg::SpringSystem);
    springs->forceFunction = new svg::SpringForceFunction;
    springs->forceFunction->force = {0, 100};
    springs->constraintFunction = new svg::SpringConstraintFunction;
    root->appendChild(springs);
    for (int i = 0; i < 1000; ++i) {
        Ref<NullShape> link(new NullShape);
        link->setLocalBounds(math::Box2({float(i), 0}, {float(i) + 1, 1}));
        root->appendChild(link);
        springs->addPoint(link, i == 0);
        if (i > 0) springs->addSpring(i - 1, i);
    }
    springs->prepare();
    double time = 0;
    for (int i = 0; i < 10; ++i)
        root->update(time += 1 / 60.0);
    const size_t before = allocationCount;
    for (auto _ : state)
        root->update(time += 1 / 60.0);
    state.counters["allocs_per_frame"] = double(allocationCount - before) / double(state.iterations());
}
BENCHMARK(SpringChain)->Unit(benchmark::kMicrosecond);

} // namespace
