#pragma once
// Static scenery merged across materials. A software rasteriser pays for every draw whose state
// changes (program, colour, texture) far more than for its triangles, and static scenery built
// per material and map cell still draws a dozen plain colours per cell. Materials that differ
// only in their colour draw alike once the colour rides on the vertices, so the pieces of one
// cell that wear such materials become one mesh and one draw.

#include <span>
#include <vector>

#include "platform/render/render.h"

namespace engine {

// How mergeStatic groups what it is given.
struct MergeSettings {
  Vec2 origin{0.0f};       // corner of the cell grid on the ground (x, z), metres
  float cellSize = 250.0f;  // metres, > 0: what is merged is culled as one, so it is what culls
  // Pieces with a triangle edge longer than this (metres, placed) merge only with their like:
  // a renderer may treat long triangles dearer per pixel (fog per pixel), and every pixel of
  // a cell merged with one would pay for it.
  float longestEdge = 100.0f;
};

// Merges renderers of static scenery (never moved, their materials never edited, nothing looks
// them up by name) into one renderer per grid cell and look. Renderers of one look wear
// materials alike but for their colour: opaque, without emission, the same texture, lighting
// and sides, and all with triangle edges longer than MergeSettings::longestEdge or all
// without; a cell is the one holding the centre of a renderer's bounds. Per group the first
// renderer is kept: its object moves to the middle of the group's bounds and it wears a merged
// mesh in that object's space, with each piece's colour on its vertices, and a merged material
// of white; the others lose their mesh and material (freeing them unless shared elsewhere) and
// their objects are switched off. Renderers that fit no group (glass, glows, no mesh) are left
// as they are. The merged meshes are drawOnly when all their pieces were.
// Returns the renderers that still draw (kept and left alone), in the order given, each marked
// isStatic; they and their objects are owned by the scene.
std::vector<MeshRenderer*> mergeStatic(std::span<MeshRenderer* const> renderers,
                                       const MergeSettings& settings = {});

}  // namespace engine
