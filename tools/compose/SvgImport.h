#pragma once

#include <string>

#include "compose/Diagnostics.h"
#include "core/Ref.h"

namespace tyx::svg {
class Group;
}

namespace tyx::compose {

class SceneAssets;

// Turns an SVG file into a scene subtree: the root <svg> becomes a group
// (named `name`) whose matrix maps the viewBox into the viewport; every <g>
// becomes a group and every shape (path, rect, circle, ellipse, line,
// polyline, polygon) a model. A node is named after its element's id, or
// after its tag when it has none. An element's `transform` becomes its
// node's pre-matrix, so geometry keeps the file's coordinates and strokes
// scale with their transforms exactly as SVG draws them.
//
// Paints: flat colours and linear and radial gradients (stops, units,
// gradientTransform, spreadMethod, href inheritance); opacity,
// fill-opacity and stroke-opacity multiply into the colours and stops
// (group opacity is folded into the children, which is exact as long as
// they do not overlap: there is no off-screen layer to composite a group). A gradient's space reaches the paint through the
// model's fill- or stroke-paint matrix.
//
// Text (with scene assets): <tspan> runs keep their own paints and font,
// follow each other along the line and start chunks at absolute x and y
// (the first value of each list, as librsvg reads them), each chunk placed
// by its text-anchor; white space is treated as librsvg does. paint-order
// with the stroke first splits a shape (or text) into a stroke-only node
// below a fill-only one. Editor-only properties are ignored silently.
//
// <use> copies shapes, groups, nested <svg> and <symbol> (bounded in
// nesting and in elements copied; a use that copies itself drops the inner
// copy); nested <svg> elements are viewports (view box, every
// preserveAspectRatio, clipped to the viewport where the one stencil mask
// is free); <switch> draws its first child whose conditions hold.
//
// Markers (marker-start, -mid, -end and the marker shorthand) on paths,
// lines, polylines and polygons: a group per instance holding a copy of
// the marker's content, placed on the vertices librsvg finds, turned by
// orient, scaled by the stroke width and the view box, clipped to the
// marker's viewport where the stencil mask is free; at most 20000 in a
// file, none inside a marker.
//
// Presentation attributes, <style> sheets (CSS cascade by specificity and
// order) and `style` declarations are read in that order (later wins,
// !important last); the transform property counts where an element has
// no transform attribute; what cannot be drawn (filters, patterns on strokes
// and text, masks that are not of one opaque colour, text, images and
// patterns without scene assets) is
// skipped with a warning naming the file and line. Clip paths (in either
// units) and masks of one opaque colour (with scene assets) become stencil
// clips; a pattern fill is the shape as a stencil clip over copies of the
// pattern's tile; bounding boxes are measured as librsvg measures them.
//
// The file is read as librsvg reads it: DOCTYPE entities are expanded,
// elements are known by namespace, and what librsvg reads past (malformed
// path data, drawn up to the fault; unreadable transforms and lengths) is
// read past with a warning. A file that cannot be read or parsed, or
// whose entities expand past their bounds, is an error; the result is
// then null.
//
// `onlyId`, when not empty, imports just the element with that id (still
// under the root group with the viewBox matrix and the transforms of its
// ancestors folded into its pre-matrix).
core::Ref<svg::Group> importSvgFile(const std::string& file, const std::string& name, Diagnostics& diagnostics,
                                    const std::string& onlyId = {}, SceneAssets* assets = nullptr);

// The same from SVG text already in memory; `file` is used in messages.
core::Ref<svg::Group> importSvgText(const std::string& text, const std::string& file, const std::string& name,
                                    Diagnostics& diagnostics, const std::string& onlyId = {},
                                    SceneAssets* assets = nullptr);

} // namespace tyx::compose
