#include "svg/DashEdit.h"

#include <algorithm>
#include <vector>

#include "svg/Model.h"
#include "vg/DashPattern.h"
#include "vg/Path.h"

namespace tyx::svg::dash {

double pathLength(Model& model) { return model.path ? model.path->getLength() : 0.0; }

void setLeadingLengths(Model& model, std::initializer_list<float> lengths) {
    if (!model.dashPattern) return;
    std::vector<float> pattern = model.dashPattern->dashLengths();
    if (pattern.size() < lengths.size()) pattern.resize(lengths.size(), 0.0f);
    std::copy(lengths.begin(), lengths.end(), pattern.begin());
    // Recomputes the total length and raises the pattern's change mark, which
    // makes the stroke geometry rebuild.
    model.dashPattern->setDashLengths(pattern);
}

} // namespace tyx::svg::dash
