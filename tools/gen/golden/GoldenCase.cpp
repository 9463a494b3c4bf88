#include "golden/GoldenCase.h"

#include <algorithm>

namespace tyx::gen::golden {

namespace {

// Made on first use: cases register themselves during static initialisation,
// in an order between files that nothing fixes.
std::vector<Case>& registry() {
    static std::vector<Case> list;
    return list;
}

} // namespace

std::vector<Case> cases() {
    std::vector<Case> list = registry();
    std::sort(list.begin(), list.end(), [](const Case& a, const Case& b) { return a.className < b.className; });
    return list;
}

Register::Register(std::string className, std::function<void(demo::DemoBuilder&)> build) {
    // A bare name is a scene class.
    if (className.find("::") == std::string::npos) className = "tyx::svg::" + className;
    registry().push_back({std::move(className), std::move(build)});
}

std::string fileStem(const std::string& className) {
    std::string stem = className.rfind("tyx::", 0) == 0 ? className.substr(5) : className;
    for (size_t at = stem.find("::"); at != std::string::npos; at = stem.find("::", at))
        stem.replace(at, 2, ".");
    return stem;
}

} // namespace tyx::gen::golden
