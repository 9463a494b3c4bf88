#include "demo/CustomShaderEffect.h"

#include <istream>
#include <ostream>

#include "io/Archive.h"

namespace tyx::demo {

namespace {

constexpr io::ChunkHeader effectHeader("CUSH", 1, 1);

template <class Self, class Ar> bool effectFields(Self& self, Ar& ar) {
    io::ChunkHeader found;
    if (!ar.code(effectHeader, found) || !ar(self.name, self.vertexSource, self.fragmentSource)) return false;
    uint64_t count = self.parameters.size();
    if (!ar(count) || count > CustomShaderEffect::slotCount) return false;
    if constexpr (Ar::reading) self.parameters.resize(count);
    for (auto& parameter : self.parameters)
        if (!ar(parameter)) return false;
    return ar(self.targetName, self.sourceName, self.textureNames, self.extraNamesA, self.extraNamesB);
}

} // namespace

bool CustomShaderEffect::readFromStream(std::istream& in) {
    io::Reader ar(in);
    return effectFields(*this, ar);
}

bool CustomShaderEffect::writeToStream(std::ostream& out) const {
    io::Writer ar(out);
    return effectFields(*this, ar);
}

} // namespace tyx::demo
