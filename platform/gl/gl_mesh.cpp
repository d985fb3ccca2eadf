/*
 * Meshes, pictures and shader variants become GL objects the first time they are asked for, and
 * are found again from then on. For a draw, upload supplies the buffers, meshProgram the shader,
 * useMeshProgram the uniforms and texture, and drawInstances issues the call, so useMeshProgram
 * has to run before drawInstances. The instance buffer must be filled by then, as drawScene does.
 * The program in use, the bound texture and the culling state are remembered across calls to skip
 * repeated GL work, so code that changes them directly must update those records too.
 */
#include "platform/gl/gl_internal.h"
#include "platform/gl/skinned.h"

#include <cstring>

namespace engine {

// ------------------------------------------------------------------------------------ meshes

Renderer::State::GpuMesh& Renderer::State::upload(const std::shared_ptr<Mesh>& mesh) {
  Mesh::BackendSlot& slot = mesh->backend;
  // The mesh carries a pointer to its entry, which saves the map lookup while this renderer was
  // the last to upload it; otherwise the entry is found by address.
  GpuMesh& g = slot.owner == id ? *static_cast<GpuMesh*>(slot.slot) : meshes[mesh.get()];
  slot.owner = id;
  slot.slot = &g;  // a map's elements stay where they are as it grows
  // Owner comparison instead of lock(): no reference-count traffic on every draw.
  const bool fresh = g.vao == 0 || g.source.expired() || g.source.owner_before(mesh) ||
                     mesh.owner_before(g.source);
  // Entries are keyed by address, so a new mesh may land on a dead one's entry with an equal
  // revision; the ownership test above catches that. Its GL names are then reused and only the
  // contents replaced.
  if (!fresh && g.revision == mesh->revision) return g;
  if (g.vao == 0) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  g.source = mesh;
  g.revision = mesh->revision;
  KV_CHECK(mesh->normals.size() == mesh->positions.size(), "mesh " + mesh->name + " lacks normals");
  // The driver keeps its copy of the vertices for the mesh's life: the normal goes in four bytes
  // (a signed byte an axis, which the shaders normalise again) instead of twelve.
  std::vector<float> data;
  // Six floats a vertex: three of position, one holding the packed normal, two of uv; 24 bytes in
  // all.
  data.reserve(mesh->positions.size() * 6);
  for (size_t i = 0; i < mesh->positions.size(); ++i) {
    const Vec3 p = mesh->positions[i];
    // A normal of (0, 1, 0) becomes the bytes 0, 127, 0, 0. Without the clamp a slightly overlong
    // normal could pass 127 and not fit a signed byte.
    const glm::i8vec4 packed(
        glm::i8vec3(glm::round(glm::clamp(mesh->normals[i], -1.0f, 1.0f) * 127.0f)), 0);
    // The float only carries the four bytes; its numeric value means nothing, and attribute 1
    // reads them back as bytes.
    float normal;
    std::memcpy(&normal, &packed, sizeof normal);
    const Vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : Vec2(0);
    data.insert(data.end(), {p.x, p.y, p.z, normal, uv.x, uv.y});
  }
  const size_t skin = mesh->joints.empty() ? 0 : skinning::appendVertexData(*mesh, data);
  // Colours as four bytes each, after the rest: plain scenery colours lose nothing to the eye.
  const bool coloured = !mesh->colors.empty() && mesh->joints.empty();
  // A coloured mesh has no joints, so its colours start right after the interleaved vertices: with
  // 100 vertices, at byte 2400.
  const size_t colours = data.size() * sizeof(float);
  if (coloured) {
    // One more float a vertex is room for exactly four colour bytes.
    data.resize(data.size() + mesh->positions.size());
    for (size_t i = 0; i < mesh->positions.size(); ++i) {
      const Color c = glm::clamp(i < mesh->colors.size() ? mesh->colors[i] : Color(1), 0.0f, 1.0f);
      const glm::u8vec4 bytes(glm::round(c * 255.0f));
      std::memcpy(reinterpret_cast<unsigned char*>(data.data()) + colours + i * 4, &bytes, 4);
    }
  }
  // The vertex array must be bound first: it records the index buffer binding and the attribute
  // pointers set below.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  // The driver keeps its copy of the indices for the mesh's life: half the bytes where the
  // vertices can be counted in 16 bits, as nearly every mesh's can.
  g.indexType = mesh->positions.size() <= 65536 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
  if (g.indexType == GL_UNSIGNED_SHORT) {
    // With 65536 vertices the highest index is 65535, which just fits, so indices that stay below
    // the vertex count lose nothing here.
    std::vector<uint16_t> shorts(mesh->indices.begin(), mesh->indices.end());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(shorts.size() * sizeof(uint16_t)), shorts.data(),
                 GL_STATIC_DRAW);
  } else {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(uint32_t)),
                 mesh->indices.data(), GL_STATIC_DRAW);
  }
  const GLsizei stride = 6 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, offsetOf(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 4, GL_BYTE, GL_TRUE, stride, offsetOf(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, offsetOf(4 * sizeof(float)));
  if (skin) skinning::pointAttributes(skin, mesh->positions.size());
  if (coloured) {
    glEnableVertexAttribArray(kColourAttribute);
    glVertexAttribPointer(kColourAttribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, offsetOf(colours));
  }
  // The per-instance matrices: pointed at the frame's instances by each draw.
  for (GLuint a = 3; a <= 9; ++a) {
    // Attributes 3 to 6 take the columns of the model matrix and 7 to 9 those of the normal
    // matrix; a divisor of 1 advances them once an instance instead of once a vertex.
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  g.count = static_cast<GLsizei>(mesh->indices.size());
  g.coloured = coloured;
  // Measured in model space; drawScene multiplies it by the model's scale to decide whether fog
  // must be worked out per pixel.
  g.longestEdge = 0;
  for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3)
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = mesh->indices[i + static_cast<size_t>(e)];
      // For e = 0, 1, 2 the corners pair up as 0-1, 1-2 and 2-0. Indices beyond the positions are
      // skipped.
      const uint32_t b = mesh->indices[i + static_cast<size_t>((e + 1) % 3)];
      if (a < mesh->positions.size() && b < mesh->positions.size())
        g.longestEdge =
            std::max(g.longestEdge, glm::length(mesh->positions[a] - mesh->positions[b]));
    }
  // Count, longest edge and bounds are all taken before the vectors may be emptied below.
  g.boundsMin = mesh->boundsMin();
  g.boundsMax = mesh->boundsMax();
  // The driver keeps its own copy; ours would only double the scenery in memory.
  if (settings.dropUploadedMeshes && mesh->drawOnly) {
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity. The
    // revision is untouched, so this renderer's next call returns early without reading the
    // emptied vectors.
    std::vector<Vec3>().swap(mesh->positions);
    std::vector<Vec3>().swap(mesh->normals);
    std::vector<Vec2>().swap(mesh->uvs);
    std::vector<Color>().swap(mesh->colors);
    std::vector<uint32_t>().swap(mesh->indices);
    std::vector<glm::u8vec4>().swap(mesh->joints);
    std::vector<Vec4>().swap(mesh->weights);
  }
  return g;
}

// A drawn target wins over a file of the same name, and white stands in for whatever cannot be
// shown. Failed names are remembered, so a missing file is not read again at every draw.
GLuint Renderer::State::picture(const std::string& name) {
  if (name.empty()) return white;
  if (auto t = targets.find(name); t != targets.end() && t->second.drawn) return t->second.color;
  if (name[0] == '#') return white;  // a camera's picture not drawn (yet)
  if (auto it = pictures.find(name); it != pictures.end()) return it->second;
  if (missingPictures.count(name)) return white;
  std::string path = name;
  // With a picture directory of "art", "brick" becomes "art/brick.png"; a path starting with a
  // slash keeps its place.
  if (path.size() < 4 || path.substr(path.size() - 4) != ".png") path += ".png";
  if (!settings.pictureDir.empty() && path[0] != '/') path = settings.pictureDir + "/" + path;
  const Bitmap img = readPng(path);  // logs what went wrong
  if (img.empty()) {
    missingPictures.insert(name);
    return white;
  }
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               img.rgba.data());
  // The minifying filter below reads the smaller levels; without them the texture would be
  // incomplete.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  pictures.emplace(name, t);
  return t;
}

Renderer::State::MeshProgram& Renderer::State::meshProgram(uint32_t variant) {
  auto [it, fresh] = meshPrograms.try_emplace(variant);
  MeshProgram& p = it->second;
  if (!fresh) return p;
  ++programsMade;
  // Bits 0 to 3 hold the lamp count and the higher ones are switches. Variant 0x53 gives LIGHTS 3,
  // LIT 1, TEXTURED 0, FOG 1 and, being lit with lamps, PIXEL_LIGHT 1.
  const uint32_t lights = variant & 15u, lit = (variant >> 4) & 1u, twoSided = (variant >> 9) & 1u;
  const std::string header =
      "#version 300 es\n#define LIGHTS " + std::to_string(lights) + "\n#define LIT " +
      std::to_string(lit) + "\n#define TEXTURED " + std::to_string((variant >> 5) & 1u) +
      "\n#define FOG " + std::to_string((variant >> 6) & 1u) + "\n#define SHADOW " +
      std::to_string((variant >> 8) & 1u) + "\n#define PIXEL_LIGHT " +
      std::to_string(lit && (lights > 0 || twoSided) ? 1 : 0) + "\n#define TWO_SIDED " +
      std::to_string(twoSided) + "\n#define PIXEL_FOG " +
      std::to_string((variant >> 10) & 1u) + "\n#define VERTEX_COLOR " +
      std::to_string((variant >> 11) & 1u) + "\n#define JOINTS " +
      std::to_string(skinning::kMaxJoints) + "\n";
  const char* vertex = variant & skinning::kVariant ? skinning::kVertexShader : kMeshVertex;
  p.program = link((header + kMeshVertexCommon + vertex).c_str(), (header + kMeshFragment).c_str());
  auto u = [&](const char* name) { return glGetUniformLocation(p.program, name); };
  // A uniform the variant does not use has location -1, which glUniform calls silently ignore.
  p.viewProj = u("uViewProj");
  p.color = u("uColor");
  p.emission = u("uEmission");
  p.tex = u("uTex");
  p.sunDir = u("uSunDir");
  p.sunColor = u("uSunColor");
  p.ambSky = u("uAmbSky");
  p.ambEquator = u("uAmbEquator");
  p.ambGround = u("uAmbGround");
  p.cameraPos = u("uCameraPos");
  p.fogColor = u("uFogColor");
  p.fogFalloff = u("uFogFalloff");
  p.lightPos = u("uLightPos");
  p.lightColor = u("uLightColor");
  p.lightDir = u("uLightDir");
  p.shadowMatrix = u("uShadowMatrix");
  p.shadowTex = u("uShadow");
  p.joints = u("uJoints");
  // Sampler units belong to the program in use, so it is made current first; set once, they last:
  // unit 0 for the picture, unit 1 for the shadow map.
  glUseProgram(p.program);
  glUniform1i(p.tex, 0);
  if (p.shadowTex >= 0) glUniform1i(p.shadowTex, 1);
  usedProgram = p.program;
  return p;
}

void Renderer::State::useMeshProgram(MeshProgram& p, const Material& m, GLuint texture,
                                     uint32_t lightSet) {
  if (usedProgram != p.program) {
    glUseProgram(p.program);
    usedProgram = p.program;
  }
  const FrameLighting& f = lighting;
  // drawScene raises the pass number, so each program receives the camera, sun, ambient and fog
  // values once a pass, at its first use.
  if (p.frame != passes) {
    p.frame = passes;
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniform3fv(p.cameraPos, 1, glm::value_ptr(f.eye));
    glUniform3fv(p.sunDir, 1, glm::value_ptr(f.sunDir));
    glUniform3fv(p.sunColor, 1, glm::value_ptr(f.sunColor));
    glUniform3fv(p.ambSky, 1, glm::value_ptr(f.ambSky));
    glUniform3fv(p.ambEquator, 1, glm::value_ptr(f.ambEquator));
    glUniform3fv(p.ambGround, 1, glm::value_ptr(f.ambGround));
    glUniform3fv(p.fogColor, 1, glm::value_ptr(f.fogColor));
    // Two raised to this times the squared distance equals exp(-(density * distance)^2); a density
    // of 0.01 gives about -0.000144.
    glUniform1f(p.fogFalloff, -f.fogDensity * f.fogDensity * 1.44269504f);  // log2(e)
    if (p.shadowMatrix >= 0)
      glUniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadow.lookup));
    // The same bits may mean other lamps in a new pass, so the old set must not count as already
    // sent.
    p.lightSet = 0;
  }
  if (lightSet != p.lightSet && p.lightPos >= 0) {
    p.lightSet = lightSet;
    Vec4 pos[kMaxLights], col[kMaxLights], dir[kMaxLights];
    // Chosen lamps are packed to the front: a set of binary 101 puts lamps 0 and 2 in slots 0 and
    // 1.
    int n = 0;
    for (int i = 0; i < f.lights; ++i)
      if (lightSet & (1u << i)) {
        pos[n] = f.lightPos[i];
        col[n] = f.lightColor[i];
        dir[n++] = f.lightDir[i];
      }
    const auto slots = static_cast<int>(lampSlots(n));
    // Spare slots get black lamps, which add no light, with a range of 1 rather than 0.
    for (; n < slots; ++n) {
      pos[n] = Vec4(0, 0, 0, 1);
      col[n] = Vec4(0);
      dir[n] = Vec4(0, 0, 1, 1);
    }
    glUniform4fv(p.lightPos, n, glm::value_ptr(pos[0]));
    glUniform4fv(p.lightColor, n, glm::value_ptr(col[0]));
    glUniform4fv(p.lightDir, n, glm::value_ptr(dir[0]));
  }
  // Compared by value, not by material, so an edited material is noticed and equal ones cost
  // nothing.
  if (p.lastColor != m.color) {
    p.lastColor = m.color;
    glUniform4fv(p.color, 1, glm::value_ptr(m.color));
  }
  if (p.lastEmission != m.emission) {
    p.lastEmission = m.emission;
    glUniform4fv(p.emission, 1, glm::value_ptr(m.emission));
  }
  if (boundTexture != texture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    boundTexture = texture;
  }
  const bool cull = !m.doubleSided;
  if (cull != culling) {
    if (cull)
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
    culling = cull;
  }
}

// The instances of every run share one buffer, opaque first and transparent after, so a run is
// chosen by pointing the attributes at its first instance.
void Renderer::State::drawInstances(const GpuMesh& g, size_t firstInstance, size_t count,
                                    GLsizei indices) {
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  const size_t base = firstInstance * sizeof(Instance);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          offsetOf(base + offsetof(Instance, model) + c * sizeof(Vec4)));
  for (GLuint c = 0; c < 3; ++c)
    glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          offsetOf(base + offsetof(Instance, normal) + c * sizeof(Vec3)));
  // A positive index count draws only the start of the mesh, capped at its full count; zero or
  // less draws it whole.
  glDrawElementsInstanced(GL_TRIANGLES, indices > 0 ? std::min(indices, g.count) : g.count,
                          g.indexType, nullptr, static_cast<GLsizei>(count));
}

}  // namespace engine
