#pragma once

#include <string>
#include <vector>

#include "compose/JsonReader.h"

namespace tyx::compose {

class SceneAssets;
class SceneReader;

// The "fonts" block of a description: name -> font file, or an object with
// "file", "size", "strokeWidth", "join", "cap", "miterLimit" and "family"
// (without a file: the system font of that family).
void readFonts(JsonReader& json, const Json& j, const std::string& path, const SceneReader& scenes,
               SceneAssets& assets, std::vector<std::string>& dependencies);

// The "images" block: name -> PNG or JPEG file, or {"file", "size"}.
void readImages(JsonReader& json, const Json& j, const std::string& path, const SceneReader& scenes,
                SceneAssets& assets, std::vector<std::string>& dependencies);

} // namespace tyx::compose
