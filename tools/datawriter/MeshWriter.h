#pragma once
// Meshes in the data writer's sources. A "Mesh" object may carry its geometry in a readable form
// beside its "fields":
//
//   { "name": "quad", "class": "Mesh",
//     "geometry": { "vertices": [[0,0,0], [1,0,0], [1,1,0], [0,1,0]],
//                   "normals": [[0,0,-1], ...], "uv": [[0,0], ...], "uv2": [[0,0], ...],
//                   "colors": [[255,255,255,255], ...],
//                   "indexFormat": 0,
//                   "submeshes": [ { "topology": 0, "indices": [0,1,2, 0,2,3], "baseVertex": 0 } ],
//                   "compression": 0 } }
//
// Every list but "vertices" is optional and must have one entry per vertex. Topologies: 0
// triangles, 1 strip, 2 quads, 3 lines, 4 line strip, 5 points. "compression" (0-3) stores the
// mesh quantised; it is set here rather than in "fields" because it changes the stored layout.
// The bounds are computed from the vertices.

#include <stdexcept>

#include <rapidjson/document.h>

class Mesh;

namespace datawriter
{
struct MeshError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Fills the mesh from a "geometry" object; throws MeshError naming what is wrong.
void FillMeshGeometry(Mesh& mesh, const rapidjson::Value& geometry);
} // namespace datawriter
