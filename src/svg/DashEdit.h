#pragma once

#include <initializer_list>

namespace tyx::svg {

class Model;

// Helpers of the dash controllers.
namespace dash {

// The model's path length, 0 without a path.
double pathLength(Model& model);
// Writes `lengths` over the first entries of the model's dash pattern
// (growing it when shorter) and recomputes its length, which marks strokes
// built with it out of date. Without a pattern, nothing.
void setLeadingLengths(Model& model, std::initializer_list<float> lengths);

} // namespace dash
} // namespace tyx::svg
