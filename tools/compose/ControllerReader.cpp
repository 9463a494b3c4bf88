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
#include "svg/state/ColorTransform.h"
#include "svg/state/ColorTransformController.h"
#include "vg/DashPattern.h"

namespace tyx::compose {

using core::Ref;
using math::Envelope;
using svg::NodeTransform;

namespace {

// The factor angleScale returns for the "degrees" unit; every angle envelope of a controller is
// multiplied by it, while "radians" uses 1.
constexpr double degrees = 0.017453292519943295;

template <class T> Ref<T> make() { return Ref<T>(new T); }

// An envelope with a single key that carries only this value, so it holds that value throughout;
// translate and scale use it for an axis the description leaves out.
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
    // Example: no pattern and entries 2 gives {0, 0}, then the first length becomes 1e6; an
    // existing {5} with entries 4 becomes {5, 0, 0, 0}. A pattern that already has enough lengths
    // is kept as it is.
    std::vector<float> lengths;
    if (model.dashPattern) lengths = model.dashPattern->dashLengths();
    if (lengths.size() >= entries) return;
    lengths.resize(entries, 0.0f);
    lengths[0] = lengths[0] > 0 ? lengths[0] : 1e6f;
    model.dashPattern = Ref<vg::DashPattern>(new vg::DashPattern);
    model.dashPattern->setDashLengths(lengths);
}

} // namespace

// One controller object of the description. Each reader function checks
// its keys, makes the controller and sets the transform parts that the
// controller drives on the node (a controller never sets them itself).
class ControllerReader {
public:
    // All members except type_ and ok_ are references. readControllers builds each reader and
    // calls read in one expression, so a temporary path string stays alive for the whole read. t_
    // is the node's own transform, so the flags set by the readers change the node directly.
    ControllerReader(SceneReader& scenes, const Json& j, const std::string& path, svg::Node& node)
        : scenes_(scenes), json_(scenes.json_), j_(j), path_(path), node_(node), t_(node.transform()) {}

    Ref<svg::Controller> read();

private:
    std::string at(const char* key) const { return JsonReader::at(path_, key); }
    // Reports the error and clears ok_, so result turns the whole controller into null. Readers
    // keep going after a failure so that later keys are reported as well.
    void fail(const std::string& where, const std::string& text) {
        json_.fail(where, text);
        ok_ = false;
    }
    Ref<svg::Controller> result(Ref<svg::Controller> c) const { return ok_ ? c : nullptr; }
    // The envelope of `key`, scaled; null when absent (or reported).
    Ref<Envelope> optional(const char* key, double scale = 1);
    // A missing key is reported with the controller type in the text, for example "a rotate
    // controller needs \"angle\"".
    Ref<Envelope> required(const char* key, double scale = 1);
    double angleScale();
    uint8_t paintSelector();
    svg::Model* model();

    Ref<svg::Controller> translate();
    Ref<svg::Controller> scale();
    Ref<svg::Controller> rotate();
    Ref<svg::Controller> skew();
    Ref<svg::Controller> pivot();
    Ref<svg::Controller> shake();
    Ref<svg::Controller> flag();
    Ref<svg::Controller> lookAt();
    Ref<svg::Controller> followPath();
    Ref<svg::Controller> targets();
    Ref<svg::Controller> color();
    Ref<svg::Controller> gradient();
    Ref<svg::Controller> gradientOffset();
    Ref<svg::Controller> dash();
    Ref<svg::Controller> morph();
    Ref<svg::Controller> colorTransform();

    SceneReader& scenes_;
    JsonReader& json_;
    const Json& j_;
    const std::string& path_;
    svg::Node& node_;
    NodeTransform& t_;
    std::string type_;
    bool ok_ = true;
};

// An absent key returns null and leaves ok_ alone; a present key whose envelope comes back null
// clears ok_ for good.
Ref<Envelope> ControllerReader::optional(const char* key, double scale) {
    if (!j_.contains(key)) return nullptr;
    Ref<Envelope> e = json_.envelope(j_[key], at(key), scale);
    ok_ = ok_ && e;
    return e;
}

Ref<Envelope> ControllerReader::required(const char* key, double scale) {
    if (!j_.contains(key)) {
        fail(path_, "a " + type_ + " controller needs \"" + key + "\"");
        return nullptr;
    }
    return optional(key, scale);
}

// "unit" defaults to degrees. Example: {"angle": 90} is scaled by the degrees factor, while
// {"angle": 1.5, "unit": "radians"} is scaled by 1. Any other unit string is reported and gives 1.
double ControllerReader::angleScale() {
    std::string unit = "degrees";
    if (j_.contains("unit") && !json_.string(j_["unit"], at("unit"), unit)) ok_ = false;
    if (unit != "degrees" && unit != "radians") fail(at("unit"), "an angle unit is \"degrees\" or \"radians\"");
    return unit == "degrees" ? degrees : 1.0;
}

// 1 drives the fill paint; the controllers take any other value for the stroke.
uint8_t ControllerReader::paintSelector() {
    std::string which = "fill";
    if (j_.contains("paint") && !json_.string(j_["paint"], at("paint"), which)) ok_ = false;
    if (which != "fill" && which != "stroke") fail(at("paint"), "paint is \"fill\" or \"stroke\"");
    return which == "fill" ? 1 : 3;
}

// Returns null for a node that is not a Model, after reporting it; dash uses this both to check
// the node and to get the model.
svg::Model* ControllerReader::model() {
    auto* m = dynamic_cast<svg::Model*>(&node_);
    if (!m) fail(path_, "a " + type_ + " controller drives a model; \"" + node_.name() + "\" is not one");
    return m;
}

// Checks that the entry is an object with a string "type", then dispatches through the table.
// Several names share one reader, and that reader branches on type_ again.
Ref<svg::Controller> ControllerReader::read() {
    if (!json_.isObject(j_, path_)) return nullptr;
    if (!j_.contains("type")) {
        json_.fail(path_, "a controller needs a \"type\"");
        return nullptr;
    }
    if (!json_.string(j_["type"], at("type"), type_)) return nullptr;
    using Reader = Ref<svg::Controller> (ControllerReader::*)();
    // The table order is also the order of the names in the unknown-type message.
    static const std::pair<const char*, Reader> readers[] = {
        {"translate", &ControllerReader::translate},
        {"scale", &ControllerReader::scale},
        {"rotate", &ControllerReader::rotate},
        {"skew", &ControllerReader::skew},
        {"pivot", &ControllerReader::pivot},
        {"shake", &ControllerReader::shake},
        {"visible", &ControllerReader::flag},
        {"enable", &ControllerReader::flag},
        {"lookAt", &ControllerReader::lookAt},
        {"followPath", &ControllerReader::followPath},
        {"echo", &ControllerReader::targets},
        {"keepDistance", &ControllerReader::targets},
        {"color", &ControllerReader::color},
        {"gradient", &ControllerReader::gradient},
        {"gradientOffset", &ControllerReader::gradientOffset},
        {"dashPhase", &ControllerReader::dash},
        {"strokeLength", &ControllerReader::dash},
        {"strokeSegment", &ControllerReader::dash},
        {"morph", &ControllerReader::morph},
        {"colorTransform", &ControllerReader::colorTransform},
    };
    for (const auto& [name, reader] : readers)
        if (type_ == name) return (this->*reader)();
    // Builds "translate, scale, rotate, ..." from the table, so the message always lists exactly
    // the accepted types.
    std::string names;
    for (const auto& [name, reader] : readers)
        names += std::string(names.empty() ? "" : ", ") + name;
    json_.fail(at("type"), "unknown controller type \"" + type_ + "\" (" + names + ")");
    return nullptr;
}

// Needs at least one axis. The ok_ check keeps a bad envelope from also producing the "needs"
// error.
Ref<svg::Controller> ControllerReader::translate() {
    json_.checkKeys(j_, path_, {"type", "x", "y"});
    auto c = make<svg::TranslateController>();
    c->x = optional("x");
    c->y = optional("y");
    if (ok_ && !c->x && !c->y) fail(path_, "a translate controller needs \"x\" and / or \"y\"");
    // A missing axis holds the node's own value.
    if (!c->x) c->x = constant(t_.translation.x);
    if (!c->y) c->y = constant(t_.translation.y);
    t_.flags |= NodeTransform::HasTranslation;
    return result(c);
}

// When "s" is present a uniform controller is made and any "x" or "y" is ignored, even though
// checkKeys accepts them. The flag is set before the branch so both kinds set it.
Ref<svg::Controller> ControllerReader::scale() {
    json_.checkKeys(j_, path_, {"type", "x", "y", "s"});
    t_.flags |= NodeTransform::HasScale;
    if (j_.contains("s")) {
        auto c = make<svg::UniformScaleController>();
        c->s = optional("s");
        return result(c);
    }
    auto c = make<svg::ScaleController>();
    c->x = optional("x");
    c->y = optional("y");
    if (ok_ && !c->x && !c->y) fail(path_, "a scale controller needs \"s\", \"x\" or \"y\"");
    // Example: only "x" given on a node with scale (2, 3) leaves y driven by a constant 3.
    if (!c->x) c->x = constant(t_.scale.x);
    if (!c->y) c->y = constant(t_.scale.y);
    return result(c);
}

// angleScale runs before the envelope is read, so the unit applies to it, and a bad unit is
// reported even when "angle" is missing.
Ref<svg::Controller> ControllerReader::rotate() {
    json_.checkKeys(j_, path_, {"type", "angle", "unit"});
    auto c = make<svg::RotationController>();
    c->r = required("angle", angleScale());
    t_.flags |= NodeTransform::HasRotation;
    return result(c);
}

// Neither axis is required here; an axis that is left out stays null.
Ref<svg::Controller> ControllerReader::skew() {
    json_.checkKeys(j_, path_, {"type", "x", "y", "unit"});
    auto c = make<svg::SkewController>();
    const double scale = angleScale();
    c->x = optional("x", scale);
    c->y = optional("y", scale);
    t_.flags |= NodeTransform::HasSkew;
    return result(c);
}

// Unlike translate, a missing axis is not filled with the node's value and stays null.
Ref<svg::Controller> ControllerReader::pivot() {
    json_.checkKeys(j_, path_, {"type", "x", "y"});
    auto c = make<svg::PivotPointController>();
    c->x = optional("x");
    c->y = optional("y");
    if (ok_ && !c->x && !c->y) fail(path_, "a pivot controller needs \"x\" and / or \"y\"");
    t_.flags |= NodeTransform::HasPivot;
    return result(c);
}

// "amplitude" is read as a pair. "rotation" and "r" are scaled by the angle unit, while "x" and
// "y" are not. Example: {"rotation": 10} with degrees stores 10 times the degrees factor.
Ref<svg::Controller> ControllerReader::shake() {
    json_.checkKeys(j_, path_, {"type", "amplitude", "rotation", "x", "y", "r", "unit"});
    auto c = make<svg::ShakeStaggerController>();
    const double scale = angleScale();
    if (j_.contains("amplitude") && !json_.vec2(j_["amplitude"], at("amplitude"), c->amplitude)) ok_ = false;
    if (j_.contains("rotation")) {
        if (!json_.number(j_["rotation"], at("rotation"), c->amplitudeRotation)) ok_ = false;
        c->amplitudeRotation = float(c->amplitudeRotation * scale);
    }
    c->x = optional("x");
    c->y = optional("y");
    c->r = optional("r", scale);
    t_.flags |= NodeTransform::HasTranslationOffset | NodeTransform::HasRotationOffset;
    return result(c);
}

// "visible" and "enable" share one key, "on"; any type other than "visible" reaching this reader
// makes an EnableController.
Ref<svg::Controller> ControllerReader::flag() {
    json_.checkKeys(j_, path_, {"type", "on"});
    Ref<Envelope> on = required("on");
    if (type_ == "visible") {
        auto c = make<svg::VisibleController>();
        c->e = on;
        return result(c);
    }
    auto c = make<svg::EnableController>();
    c->e = on;
    return result(c);
}

// The target is set inside the callback given to scenes_.refer. The lambda holds the Ref c, so the
// controller stays owned for as long as the callback is kept.
Ref<svg::Controller> ControllerReader::lookAt() {
    json_.checkKeys(j_, path_, {"type", "target"});
    auto c = make<svg::LookAtController>();
    if (!j_.contains("target"))
        fail(path_, "a lookAt controller needs a \"target\"");
    else
        scenes_.refer(j_["target"], at("target"), [c](svg::Node& target) { c->target = &target; });
    t_.flags |= NodeTransform::HasRotationOffset;
    return result(c);
}

Ref<svg::Controller> ControllerReader::followPath() {
    json_.checkKeys(j_, path_, {"type", "model", "distance", "wrap", "orient"});
    auto c = make<svg::FollowPathController>();
    c->distance = required("distance");
    if (!j_.contains("model")) {
        fail(path_, "a followPath controller needs a \"model\"");
    } else {
        // The callback captures this JsonReader and a copy of the path, not this short-lived
        // reader. A node that turns out not to be a model is reported through json directly, so it
        // does not change ok_ here.
        JsonReader& json = json_;
        scenes_.refer(j_["model"], at("model"), [&json, c, where = at("model")](svg::Node& target) {
            c->model = dynamic_cast<svg::Model*>(&target);
            if (!c->model) json.fail(where, "\"" + target.name() + "\" is not a model");
        });
    }
    // Without "wrap" the controller keeps its own default mode; any string other than the three
    // names is reported.
    if (j_.contains("wrap")) {
        std::string wrap;
        if (!json_.string(j_["wrap"], at("wrap"), wrap))
            ok_ = false;
        else if (wrap == "clamp")
            c->wrap = svg::FollowPathController::Clamp;
        else if (wrap == "repeat")
            c->wrap = svg::FollowPathController::Repeat;
        else if (wrap == "pingpong")
            c->wrap = svg::FollowPathController::PingPong;
        else
            fail(at("wrap"), "wrap is clamp, repeat or pingpong");
    }
    if (j_.contains("orient") && !json_.boolean(j_["orient"], at("orient"), c->orient)) ok_ = false;
    t_.flags |= NodeTransform::HasTranslation | NodeTransform::HasRotation;
    return result(c);
}

// echo (LazyObjectsController) and keepDistance: controllers of a list of
// other nodes.
Ref<svg::Controller> ControllerReader::targets() {
    // keepDistance takes a fixed "distance" number. echo takes "delay" either as a number,
    // multiplied by json_.defaultFactor() (delay 2 gives 2 times that factor), or as an envelope.
    // Any non-number delay goes through optional and is reported there if it is no envelope.
    json_.checkKeys(j_, path_, {"type", "delay", "distance", "targets"});
    std::vector<Ref<svg::Node>>* targets = nullptr;
    Ref<svg::Controller> controller;
    const bool push = type_ == "keepDistance";
    if (push) {
        auto c = make<svg::KeepAverageDistanceController>();
        if (j_.contains("distance") && !json_.number(j_["distance"], at("distance"), c->distance)) ok_ = false;
        targets = &c->targets;
        controller = c;
    } else {
        auto c = make<svg::LazyObjectsController>();
        if (j_.contains("delay") && j_["delay"].is_number()) {
            if (!json_.number(j_["delay"], at("delay"), c->delay)) ok_ = false;
            c->delay *= json_.defaultFactor();
        } else {
            c->delayEnvelope = optional("delay");
        }
        targets = &c->targets;
        controller = c;
    }
    // Without a "targets" array the reader stops at once and returns null, so no callbacks are
    // registered.
    if (!j_.contains("targets") || !json_.isArray(j_["targets"], at("targets"))) {
        fail(path_, "a " + type_ + " controller needs \"targets\" (node names)");
        return nullptr;
    }
    const Json& names = j_["targets"];
    // Sized first so each callback writes its own slot i, whatever order the names resolve in. The
    // lambda keeps the controller alive because targets points into it. For keepDistance each
    // resolved target also gets HasTranslationOffset on its own transform.
    targets->resize(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        scenes_.refer(names[i], JsonReader::at(at("targets"), i), [keep = controller, targets, i, push](svg::Node& n) {
            (*targets)[i] = &n;
            if (push) n.transform().flags |= NodeTransform::HasTranslationOffset;
        });
    return result(controller);
}

// Each stop must be a two-element [position, colour]. The loop stops at the first bad stop so that
// one error does not cascade into many. A bad stop is still pushed, but result then returns null.
Ref<svg::Controller> ControllerReader::color() {
    json_.checkKeys(j_, path_, {"type", "paint", "stops", "position"});
    auto c = make<svg::ColorController>();
    c->selector = paintSelector();
    c->p = required("position");
    const std::string stops = at("stops");
    if (!j_.contains("stops") || !json_.isArray(j_["stops"], stops)) {
        fail(path_, "a color controller needs \"stops\": [[position, colour], ...]");
        return nullptr;
    }
    for (size_t i = 0; i < j_["stops"].size() && ok_; ++i) {
        const Json& s = j_["stops"][i];
        const std::string where = JsonReader::at(stops, i);
        svg::ColorStop stop;
        if (!s.is_array() || s.size() != 2)
            fail(where, "a stop is [position, colour]");
        else if (!json_.number(s[0], JsonReader::at(where, 0), stop.position) ||
                 !json_.color(s[1], JsonReader::at(where, 1), stop.color))
            ok_ = false;
        c->stops.push_back(stop);
    }
    return result(c);
}

// Slot i of c->e takes the envelope named names[i], so the order of this list is the order of the
// controller's slots.
Ref<svg::Controller> ControllerReader::gradient() {
    json_.checkKeys(j_, path_, {"type", "paint", "startX", "startY", "endX", "endY", "radius"});
    auto c = make<svg::PaintGradientController>();
    c->selector = paintSelector();
    const char* names[] = {"startX", "startY", "endX", "endY", "radius"};
    for (size_t i = 0; i < 5; ++i)
        c->e[i] = optional(names[i]);
    if (ok_ && !c->complete()) fail(path_, "a gradient controller needs at least one envelope");
    return result(c);
}

Ref<svg::Controller> ControllerReader::gradientOffset() {
    json_.checkKeys(j_, path_, {"type", "paint", "offset"});
    auto c = make<svg::PaintGradientOffsetController>();
    c->selector = paintSelector();
    c->o = required("offset");
    return result(c);
}

// dashPhase, strokeLength and strokeSegment: they drive a model's dashes.
Ref<svg::Controller> ControllerReader::dash() {
    Ref<svg::Controller> controller;
    size_t entries = 2;
    if (type_ == "dashPhase") {
        json_.checkKeys(j_, path_, {"type", "phase"});
        auto c = make<svg::DashPhaseController>();
        c->p = required("phase");
        controller = c;
    } else if (type_ == "strokeLength") {
        json_.checkKeys(j_, path_, {"type", "length"});
        auto c = make<svg::StrokeLengthController>();
        c->v = required("length");
        controller = c;
    } else {
        json_.checkKeys(j_, path_, {"type", "start", "end"});
        auto c = make<svg::StrokeSegmentController>();
        c->s = required("start");
        c->e = required("end");
        controller = c;
        entries = 4;
    }
    // The pattern is added only when the node is a Model; otherwise model() has already reported
    // the error.
    if (svg::Model* m = model()) ensureDashPattern(*m, entries);
    return result(controller);
}

// The node check does not return early, so a missing "position" is reported in the same pass.
Ref<svg::Controller> ControllerReader::morph() {
    json_.checkKeys(j_, path_, {"type", "position"});
    if (!dynamic_cast<svg::MorphModel*>(&node_))
        fail(path_, "a morph controller drives a morph model; \"" + node_.name() + "\" is not one");
    auto c = make<svg::MorphModelController>();
    c->position = required("position");
    return result(c);
}

// fade (all four scale channels), red, green, blue, alpha (scale) and
// redBias ... alphaBias: envelopes; at least one.
Ref<svg::Controller> ControllerReader::colorTransform() {
    json_.checkKeys(j_, path_,
                    {"type", "fade", "red", "green", "blue", "alpha", "redBias", "greenBias", "blueBias", "alphaBias"});
    if (!dynamic_cast<svg::ColorTransform*>(&node_))
        fail(path_, "a colorTransform controller drives a colour transform node; \"" + node_.name() + "\" is not one");
    auto c = make<svg::ColorTransformController>();
    // A copy for each channel (an object owned twice would be read back as two).
    if (Ref<Envelope> fade = optional("fade"))
        for (auto& e : c->scale)
            e = svg::copyEnvelope(fade);
    const char* channels[] = {"red", "green", "blue", "alpha"};
    const char* biases[] = {"redBias", "greenBias", "blueBias", "alphaBias"};
    // Counts keys that are present, not valid ones; an invalid envelope has already cleared ok_
    // through optional.
    bool any = j_.contains("fade");
    for (size_t i = 0; i < 4; ++i) {
        if (Ref<Envelope> e = optional(channels[i])) c->scale[i] = e;
        c->bias[i] = optional(biases[i]);
        any = any || j_.contains(channels[i]) || j_.contains(biases[i]);
    }
    if (ok_ && !any) fail(path_, "a colorTransform controller needs at least one channel");
    return result(c);
}

// Each entry gets the path of its array index. The first controller that comes back null stops the
// loop and returns false; controllers added before it stay on the node.
bool SceneReader::readControllers(const Json& j, const std::string& path, svg::Node& node) {
    if (!json_.isArray(j, path)) return false;
    for (size_t i = 0; i < j.size(); ++i) {
        Ref<svg::Controller> controller = ControllerReader(*this, j[i], JsonReader::at(path, i), node).read();
        if (!controller) return false;
        node.addController(controller);
    }
    return true;
}

} // namespace tyx::compose
