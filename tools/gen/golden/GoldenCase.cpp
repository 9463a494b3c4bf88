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
    registry().push_back({std::move(className), std::move(build)});
}

std::string fileStem(const std::string& className) {
    const size_t colon = className.rfind("::");
    return colon == std::string::npos ? className : className.substr(colon + 2);
}

} // namespace tyx::gen::golden
