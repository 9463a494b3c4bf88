// The controllers of a node, read from the description.

#include <algorithm>

#include "compose/SceneReader.h"
#include "svg/ColorController.h"
#include "svg/DashPhaseController.h"
#include "svg/EnableController.h"
#include "svg/FollowPathController.h"
#include "svg/KeepAverageDistanceController.h"
#include "svg/LazyObjectsController.h"
#include "svg/LookAtController.h"
#include "svg/Model.h"
#include "svg/MorphModel.h"
#include "svg/MorphModelController.h"
#include "svg/PaintGradientController.h"
#include "svg/PaintGradientOffsetController.h"
#include "svg/PivotPointController.h"
#include "svg/RotationController.h"
#include "svg/ScaleController.h"
#include "svg/ShakeStaggerController.h"
#include "svg/SkewController.h"
#include "svg/StrokeLengthController.h"
#include "svg/StrokeSegmentController.h"
#include "svg/TranslateController.h"
#include "svg/UniformScaleController.h"
#include "svg/VisibleController.h"
#include "vg/DashPattern.h"

namespace tyx::compose {

using core::Ref;
using math::Envelope;
using svg::NodeTransform;

namespace {

constexpr double degrees = 0.017453292519943295;

template <class T> Ref<T> make() { return Ref<T>(new T); }

Ref<Envelope> constant(double value) {
    Ref<Envelope> e(Envelope::create());
    math::EnvelopeKey k;
    k.value = value;
    e->addKey(k);
    return e;
}

// A model driven by the dash controllers needs a pattern with at least
// `entries` lengths; a solid stroke gets one that shows the whole line.
void ensureDashPattern(svg::Model& model, size_t entries) {
    std::vector<float> lengths;
    if (model.dashPattern) lengths = model.dashPattern->dashLengths();
    if (lengths.size() >= entries) return;
    lengths.resize(entries, 0.0f);
    lengths[0] = lengths[0] > 0 ? lengths[0] : 1e6f;
    model.dashPattern = Ref<vg::DashPattern>(new vg::DashPattern);
    model.dashPattern->setDashLengths(lengths);
}

} // namespace

bool SceneReader::readControllers(const Json& j, const std::string& path, svg::Node& node) {
    if (!json_.isArray(j, path)) return false;
    for (size_t i = 0; i < j.size(); ++i) {
        Ref<svg::Controller> controller = readController(j[i], JsonReader::at(path, i), node);
        if (!controller) return false;
        node.addController(controller);
    }
    return true;
}

Ref<svg::Controller> SceneReader::readController(const Json& j, const std::string& path, svg::Node& node) {
    if (!json_.isObject(j, path)) return nullptr;
    std::string type;
    if (!j.contains("type")) {
        json_.fail(path, "a controller needs a \"type\"");
        return nullptr;
    }
    if (!json_.string(j["type"], JsonReader::at(path, "type"), type)) return nullptr;
    NodeTransform& t = node.transform();
    bool ok = true;
    // Optional envelope of `key`, scaled; null when absent.
    auto env = [&](const char* key, double scale = 1) -> Ref<Envelope> {
        if (!j.contains(key)) return nullptr;
        Ref<Envelope> e = json_.envelope(j[key], JsonReader::at(path, key), scale);
        ok = ok && e;
        return e;
    };
    auto required = [&](const char* key, double scale = 1) -> Ref<Envelope> {
        if (!j.contains(key)) {
            json_.fail(path, "a " + type + " controller needs \"" + key + "\"");
            ok = false;
            return nullptr;
        }
        return env(key, scale);
    };
    auto angleScale = [&]() {
        std::string unit = "degrees";
        if (j.contains("unit") && !json_.string(j["unit"], JsonReader::at(path, "unit"), unit)) ok = false;
        if (unit != "degrees" && unit != "radians") {
            json_.fail(JsonReader::at(path, "unit"), "an angle unit is \"degrees\" or \"radians\"");
            ok = false;
        }
        return unit == "degrees" ? degrees : 1.0;
    };
    auto paintSelector = [&]() -> uint8_t {
        std::string which = "fill";
        if (j.contains("paint") && !json_.string(j["paint"], JsonReader::at(path, "paint"), which)) ok = false;
        if (which != "fill" && which != "stroke") {
            json_.fail(JsonReader::at(path, "paint"), "paint is \"fill\" or \"stroke\"");
            ok = false;
        }
        return which == "fill" ? 1 : 3;
    };
    auto model = [&]() -> svg::Model* {
        auto* m = dynamic_cast<svg::Model*>(&node);
        if (!m) {
            json_.fail(path, "a " + type + " controller drives a model; \"" + node.name() + "\" is not one");
            ok = false;
        }
        return m;
    };
    auto finish = [&](Ref<svg::Controller> c) { return ok ? c : nullptr; };

    if (type == "translate") {
        json_.checkKeys(j, path, {"type", "x", "y"});
        auto c = make<svg::TranslateController>();
        c->x = env("x");
        c->y = env("y");
        if (ok && !c->x && !c->y) return json_.fail(path, "a translate controller needs \"x\" and / or \"y\""), nullptr;
        if (!c->x) c->x = constant(t.translation.x);
        if (!c->y) c->y = constant(t.translation.y);
        t.flags |= NodeTransform::HasTranslation;
        return finish(c);
    }
    if (type == "scale") {
        json_.checkKeys(j, path, {"type", "x", "y", "s"});
        if (j.contains("s")) {
            auto c = make<svg::UniformScaleController>();
            c->s = env("s");
            t.flags |= NodeTransform::HasScale;
            return finish(c);
        }
        auto c = make<svg::ScaleController>();
        c->x = env("x");
        c->y = env("y");
        if (ok && !c->x && !c->y) return json_.fail(path, "a scale controller needs \"s\", \"x\" or \"y\""), nullptr;
        if (!c->x) c->x = constant(t.scale.x);
        if (!c->y) c->y = constant(t.scale.y);
        t.flags |= NodeTransform::HasScale;
        return finish(c);
    }
    if (type == "rotate") {
        json_.checkKeys(j, path, {"type", "angle", "unit"});
        auto c = make<svg::RotationController>();
        c->r = required("angle", angleScale());
        t.flags |= NodeTransform::HasRotation;
        return finish(c);
    }
    if (type == "skew") {
        json_.checkKeys(j, path, {"type", "x", "y", "unit"});
        auto c = make<svg::SkewController>();
        const double scale = angleScale();
        c->x = env("x", scale);
        c->y = env("y", scale);
        t.flags |= NodeTransform::HasSkew;
        return finish(c);
    }
    if (type == "pivot") {
        json_.checkKeys(j, path, {"type", "x", "y"});
        auto c = make<svg::PivotPointController>();
        c->x = env("x");
        c->y = env("y");
        if (ok && !c->x && !c->y) return json_.fail(path, "a pivot controller needs \"x\" and / or \"y\""), nullptr;
        t.flags |= NodeTransform::HasPivot;
        return finish(c);
    }
    if (type == "shake") {
        json_.checkKeys(j, path, {"type", "amplitude", "rotation", "x", "y", "r", "unit"});
        auto c = make<svg::ShakeStaggerController>();
        const double scale = angleScale();
        if (j.contains("amplitude") && !json_.vec2(j["amplitude"], JsonReader::at(path, "amplitude"), c->amplitude))
            return nullptr;
        if (j.contains("rotation")) {
            if (!json_.number(j["rotation"], JsonReader::at(path, "rotation"), c->amplitudeRotation)) return nullptr;
            c->amplitudeRotation = float(c->amplitudeRotation * scale);
        }
        c->x = env("x");
        c->y = env("y");
        c->r = env("r", scale);
        t.flags |= NodeTransform::HasTranslationOffset | NodeTransform::HasRotationOffset;
        return finish(c);
    }
    if (type == "visible" || type == "enable") {
        json_.checkKeys(j, path, {"type", "on"});
        Ref<Envelope> on = required("on");
        if (type == "visible") {
            auto c = make<svg::VisibleController>();
            c->e = on;
            return finish(c);
        }
        auto c = make<svg::EnableController>();
        c->e = on;
        return finish(c);
    }
    if (type == "lookAt") {
        json_.checkKeys(j, path, {"type", "target"});
        auto c = make<svg::LookAtController>();
        if (!j.contains("target")) return json_.fail(path, "a lookAt controller needs a \"target\""), nullptr;
        refer(j["target"], JsonReader::at(path, "target"), [c](svg::Node& target) { c->target = &target; });
        t.flags |= NodeTransform::HasRotationOffset;
        return finish(c);
    }
    if (type == "followPath") {
        json_.checkKeys(j, path, {"type", "model", "distance", "wrap", "orient"});
        auto c = make<svg::FollowPathController>();
        c->distance = required("distance");
        if (!j.contains("model")) return json_.fail(path, "a followPath controller needs a \"model\""), nullptr;
        const std::string mpath = JsonReader::at(path, "model");
        refer(j["model"], mpath, [this, c, mpath](svg::Node& target) {
            c->model = dynamic_cast<svg::Model*>(&target);
            if (!c->model) json_.fail(mpath, "\"" + target.name() + "\" is not a model");
        });
        if (j.contains("wrap")) {
            std::string wrap;
            if (!json_.string(j["wrap"], JsonReader::at(path, "wrap"), wrap)) return nullptr;
            if (wrap == "clamp")
                c->wrap = svg::FollowPathController::Clamp;
            else if (wrap == "repeat")
                c->wrap = svg::FollowPathController::Repeat;
            else if (wrap == "pingpong")
                c->wrap = svg::FollowPathController::PingPong;
            else
                return json_.fail(JsonReader::at(path, "wrap"), "wrap is clamp, repeat or pingpong"), nullptr;
        }
        if (j.contains("orient") && !json_.boolean(j["orient"], JsonReader::at(path, "orient"), c->orient))
            return nullptr;
        t.flags |= NodeTransform::HasTranslation | NodeTransform::HasRotation;
        return finish(c);
    }
    if (type == "echo" || type == "keepDistance") {
        json_.checkKeys(j, path, {"type", "delay", "distance", "targets"});
        std::vector<Ref<svg::Node>>* targets = nullptr;
        Ref<svg::Controller> result;
        if (type == "echo") {
            auto c = make<svg::LazyObjectsController>();
            if (j.contains("delay")) {
                const Json& d = j["delay"];
                if (d.is_number()) {
                    if (!json_.number(d, JsonReader::at(path, "delay"), c->delay)) return nullptr;
                    c->delay *= json_.defaultFactor();
                } else {
                    c->delayEnvelope = env("delay");
                }
            }
            targets = &c->targets;
            result = c;
        } else {
            auto c = make<svg::KeepAverageDistanceController>();
            if (j.contains("distance") && !json_.number(j["distance"], JsonReader::at(path, "distance"), c->distance))
                return nullptr;
            targets = &c->targets;
            result = c;
        }
        if (!j.contains("targets") || !json_.isArray(j["targets"], JsonReader::at(path, "targets")))
            return json_.fail(path, "a " + type + " controller needs \"targets\" (node names)"), nullptr;
        const Json& names = j["targets"];
        targets->resize(names.size());
        const bool push = type == "keepDistance";
        for (size_t i = 0; i < names.size(); ++i)
            refer(names[i], JsonReader::at(JsonReader::at(path, "targets"), i),
                  [keep = result, targets, i, push](svg::Node& n) {
                      (*targets)[i] = &n;
                      if (push) n.transform().flags |= NodeTransform::HasTranslationOffset;
                  });
        return ok ? result : nullptr;
    }
    if (type == "color") {
        json_.checkKeys(j, path, {"type", "paint", "stops", "position"});
        auto c = make<svg::ColorController>();
        c->selector = paintSelector();
        c->p = required("position");
        const std::string spath = JsonReader::at(path, "stops");
        if (!j.contains("stops") || !json_.isArray(j["stops"], spath))
            return json_.fail(path, "a color controller needs \"stops\": [[position, colour], ...]"), nullptr;
        for (size_t i = 0; i < j["stops"].size(); ++i) {
            const Json& s = j["stops"][i];
            const std::string ipath = JsonReader::at(spath, i);
            svg::ColorStop stop;
            if (!s.is_array() || s.size() != 2) return json_.fail(ipath, "a stop is [position, colour]"), nullptr;
            if (!json_.number(s[0], JsonReader::at(ipath, 0), stop.position) ||
                !json_.color(s[1], JsonReader::at(ipath, 1), stop.color))
                return nullptr;
            c->stops.push_back(stop);
        }
        return finish(c);
    }
    if (type == "gradient") {
        json_.checkKeys(j, path, {"type", "paint", "startX", "startY", "endX", "endY", "radius"});
        auto c = make<svg::PaintGradientController>();
        c->selector = paintSelector();
        const char* names[] = {"startX", "startY", "endX", "endY", "radius"};
        for (int i = 0; i < 5; ++i)
            c->e[size_t(i)] = env(names[i]);
        if (ok && !c->complete()) return json_.fail(path, "a gradient controller needs at least one envelope"), nullptr;
        return finish(c);
    }
    if (type == "gradientOffset") {
        json_.checkKeys(j, path, {"type", "paint", "offset"});
        auto c = make<svg::PaintGradientOffsetController>();
        c->selector = paintSelector();
        c->o = required("offset");
        return finish(c);
    }
    if (type == "dashPhase") {
        json_.checkKeys(j, path, {"type", "phase"});
        auto c = make<svg::DashPhaseController>();
        c->p = required("phase");
        if (svg::Model* m = model()) ensureDashPattern(*m, 2);
        return finish(c);
    }
    if (type == "strokeLength") {
        json_.checkKeys(j, path, {"type", "length"});
        auto c = make<svg::StrokeLengthController>();
        c->v = required("length");
        if (svg::Model* m = model()) ensureDashPattern(*m, 2);
        return finish(c);
    }
    if (type == "strokeSegment") {
        json_.checkKeys(j, path, {"type", "start", "end"});
        auto c = make<svg::StrokeSegmentController>();
        c->s = required("start");
        c->e = required("end");
        if (svg::Model* m = model()) ensureDashPattern(*m, 4);
        return finish(c);
    }
    if (type == "morph") {
        json_.checkKeys(j, path, {"type", "position"});
        if (!dynamic_cast<svg::MorphModel*>(&node))
            return json_.fail(path, "a morph controller drives a morph model; \"" + node.name() + "\" is not one"),
                   nullptr;
        auto c = make<svg::MorphModelController>();
        c->position = required("position");
        return finish(c);
    }
    json_.fail(JsonReader::at(path, "type"),
               "unknown controller type \"" + type +
                   "\" (translate, scale, rotate, skew, pivot, shake, visible, enable, lookAt, followPath, echo, "
                   "keepDistance, color, gradient, gradientOffset, dashPhase, strokeLength, strokeSegment, morph)");
    return nullptr;
}

} // namespace tyx::compose
