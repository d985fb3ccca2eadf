/*
 * Turns the bytes of a binary glTF file into materials, nodes, skins and clips in the game's axes,
 * and looks nodes and clips up by name. Model::load reads the file and hands its bytes to
 * fromBytes, where tinygltf parses the container and the stages run in a fixed order: materials,
 * mesh parts, skins, clips, nodes. That order matters because parts pick materials by index and
 * nodes check their mesh and skin indexes against what was already built. Accessor data passes
 * through one shared Reader, which keeps the first fault; once it is set, the later stages are
 * skipped and the whole model is dropped. The x mirror is applied separately to vertices, bind
 * matrices, animation keys and node transforms, so these must stay in step.
 */
#include "platform/model/model.h"

#include <nlohmann/json.hpp>

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_INCLUDE_JSON
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/file.h"
#include "platform/core/log.h"

namespace engine {

namespace {

// Pictures are resolved by name by the render backend, so the loader keeps only the image's
// name and never decodes pixels.
bool keepImageUndecoded(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                        const unsigned char*, int, void*) {
  // True tells tinygltf that the image was handled; false would make it fail the whole load.
  return true;
}

// glTF is right-handed with the model facing +z; the game is left-handed with +x to the right.
// Mirroring x (and reversing the winding) maps one onto the other.
Vec3 mirrored(Vec3 v) {
  return {-v.x, v.y, v.z};
}

// Carries the parsed file and the fault state through the loading stages. It holds the tinygltf
// model by reference, so it must not outlive it.
struct Reader {
  const tinygltf::Model& gltf;
  std::string error;  // first fault met; the load fails when set

  // Keeps the earliest fault, since later ones are often its consequences. The constant false lets
  // a bool caller write "return fail(...)", and a caller that returns a pointer write "return
  // fail(...), nullptr".
  bool fail(std::string why) {
    if (error.empty()) error = std::move(why);
    return false;
  }
  // Names the part in which the fault already met was found.
  bool context(const std::string& where) {
    // Unlike fail, this overwrites the text, so it is called just after a read has failed and set
    // it. "accessor 7 is sparse" under skin "arm" becomes: skin "arm": accessor 7 is sparse.
    error = where + ": " + error;
    return false;
  }

  // Copies `count` elements of `components` floats (or integers, for indices) from an accessor,
  // checking every offset against its view and buffer.
  template <typename Out, typename Convert>
  bool read(int index, int type, std::vector<Out>& out, Convert convert) {
    // Indexes come straight from the file and may be negative or too large. The sign is tested
    // first because a negative int cast to size_t turns into a huge number.
    if (index < 0 || static_cast<size_t>(index) >= gltf.accessors.size())
      return fail("accessor " + std::to_string(index) + " does not exist");
    const tinygltf::Accessor& a = gltf.accessors[static_cast<size_t>(index)];
    // A sparse accessor stores replacements for some elements in separate views. Reading just its
    // base view would give wrong values without a word, so it is refused.
    if (a.sparse.isSparse) return fail("accessor " + std::to_string(index) + " is sparse");
    // The element type must be settled before convert runs, because the converters read a fixed
    // number of components from the pointer they get.
    if (a.type != type) return fail("accessor " + std::to_string(index) + " has the wrong type");
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= gltf.bufferViews.size())
      return fail("accessor " + std::to_string(index) + " has no buffer view");
    const tinygltf::BufferView& v = gltf.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= gltf.buffers.size())
      return fail("buffer view " + std::to_string(a.bufferView) + " has no buffer");
    const std::vector<unsigned char>& data = gltf.buffers[static_cast<size_t>(v.buffer)].data;
    const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    if (componentSize <= 0 || components <= 0)
      return fail("accessor " + std::to_string(index) + " has an unknown component type");
    const size_t element = static_cast<size_t>(componentSize * components);
    // A byteStride of 0 means the elements are tightly packed; otherwise the view is interleaved
    // and the stride leads from one element to the next.
    const size_t stride = v.byteStride ? v.byteStride : element;
    const size_t start = v.byteOffset + a.byteOffset;
    // The last element needs its own bytes but no padding after it. With stride 16, element 12 and
    // count 10 it starts at 144 and ends at 156, so a view of 156 bytes is enough. A stride
    // smaller than an element is refused, and a count of 0 skips the end test because count - 1
    // would wrap around.
    if (v.byteOffset + v.byteLength > data.size() || stride < element ||
        (a.count > 0 && a.byteOffset + stride * (a.count - 1) + element > v.byteLength))
      return fail("accessor " + std::to_string(index) + " reaches outside its buffer");
    out.resize(a.count);
    // convert gets a raw pointer that may not be aligned for its type, which is why the converters
    // copy multi-byte values out with memcpy.
    for (size_t i = 0; i < a.count; ++i)
      out[i] = convert(data.data() + start + i * stride, a.componentType);
    return true;
  }

  // Reads component k of an element as a float. Integers are scaled to a unit range: unsigned byte
  // 255 gives 1.0, signed byte -127 gives -1.0. The other component types give 0.
  static float component(const unsigned char* p, int type, int k) {
    switch (type) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p + 4 * k, 4);
        return f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return static_cast<float>(p[k]) / 255.0f;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t u;
        std::memcpy(&u, p + 2 * k, 2);
        return static_cast<float>(u) / 65535.0f;
      }
      case TINYGLTF_COMPONENT_TYPE_BYTE:
        // The signed range has one more negative step than positive: -128 / 127 is about -1.008,
        // so the result is held at -1.
        return std::max(static_cast<float>(static_cast<int8_t>(p[k])) / 127.0f, -1.0f);
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t u;
        std::memcpy(&u, p + 2 * k, 2);
        return std::max(static_cast<float>(u) / 32767.0f, -1.0f);
      }
      default: return 0.0f;
    }
  }

  // Joints and weights come as a pair; every vertex must carry some weight, and the weights
  // are scaled to add up to 1 as a shader expects.
  bool skinAttributes(const tinygltf::Primitive& prim, const std::string& name, Mesh& mesh) {
    auto jt = prim.attributes.find("JOINTS_0");
    auto wt = prim.attributes.find("WEIGHTS_0");
    // A mesh without skin data is valid and leaves both lists empty. The node stage later relies
    // on empty joints to refuse such a mesh under a skin.
    if (jt == prim.attributes.end() && wt == prim.attributes.end()) return true;
    if (jt == prim.attributes.end() || wt == prim.attributes.end())
      return fail("mesh \"" + name + "\" has joints without weights or weights without joints");
    // The converter returns an element and has no way to report a fault, so it raises this flag,
    // which is tested once the read is done.
    bool wide = false;  // a joint index past what a vertex can carry
    auto joint = [&wide](const unsigned char* p, int t) {
      glm::u8vec4 out(0);
      for (int k = 0; k < 4; ++k) {
        unsigned v = p[k];
        if (t == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
          uint16_t u;
          std::memcpy(&u, p + 2 * k, 2);
          v = u;
        } else if (t != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
          wide = true;
        }
        if (v > 255) wide = true;
        // The clamp just keeps the cast in range; a value that needed it has already set the flag,
        // so the mesh is refused.
        out[k] = static_cast<uint8_t>(std::min(v, 255u));
      }
      return out;
    };
    if (!read(jt->second, TINYGLTF_TYPE_VEC4, mesh.joints, joint)) return false;
    if (wide) return fail("mesh \"" + name + "\" has joint indexes past 255 or of a wrong type");
    if (!read(wt->second, TINYGLTF_TYPE_VEC4, mesh.weights, [](const unsigned char* p, int t) {
          return Vec4(component(p, t, 0), component(p, t, 1), component(p, t, 2),
                      component(p, t, 3));
        }))
      return false;
    if (mesh.weights.size() != mesh.joints.size())
      return fail("mesh \"" + name + "\" has attributes of different lengths");
    for (Vec4& w : mesh.weights) {
      const float sum = w.x + w.y + w.z + w.w;
      // Written as !(sum > ...) so that a NaN sum, which fails every comparison, is refused too.
      // Negative weights are tested apart because they can hide in a good sum: (1.5, -0.5, 0, 0)
      // adds up to 1.
      if (!(sum > 1e-6f) || !std::isfinite(sum) || glm::any(glm::lessThan(w, Vec4(0.0f))))
        return fail("mesh \"" + name + "\" has a vertex without a usable weight");
      // Weights (0.5, 0.5, 0.5, 0.5) add up to 2 and become 0.25 each. The test above keeps this
      // from dividing by zero.
      w /= sum;
    }
    return true;
  }

  // Builds one mesh from one glTF primitive, or returns null with the reader's error set.
  // Positions fix the vertex count that the other attributes and the indexes are checked against.
  std::shared_ptr<Mesh> primitive(const tinygltf::Primitive& prim, const std::string& name) {
    if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1)
      return fail("mesh \"" + name + "\" is not made of triangles"), nullptr;
    auto mesh = std::make_shared<Mesh>();
    mesh->name = name;
    // Serves positions and normals alike: a reflection acts on a normal just as it does on a
    // point.
    auto vec3 = [](const unsigned char* p, int t) {
      return mirrored({component(p, t, 0), component(p, t, 1), component(p, t, 2)});
    };
    auto pos = prim.attributes.find("POSITION");
    if (pos == prim.attributes.end())
      return fail("mesh \"" + name + "\" has no positions"), nullptr;
    if (!read(pos->second, TINYGLTF_TYPE_VEC3, mesh->positions, vec3)) return nullptr;
    const size_t n = mesh->positions.size();
    if (auto it = prim.attributes.find("NORMAL"); it != prim.attributes.end()) {
      if (!read(it->second, TINYGLTF_TYPE_VEC3, mesh->normals, vec3)) return nullptr;
    }
    if (auto it = prim.attributes.find("TEXCOORD_0"); it != prim.attributes.end()) {
      if (!read(it->second, TINYGLTF_TYPE_VEC2, mesh->uvs, [](const unsigned char* p, int t) {
            return Vec2(component(p, t, 0), component(p, t, 1));
          }))
        return nullptr;
    }
    if (!skinAttributes(prim, name, *mesh)) return nullptr;
    // Normals, uvs and joints may be absent, but when present they need one entry per vertex.
    // Weights need no test here, since skinAttributes has matched them to the joints.
    if ((!mesh->normals.empty() && mesh->normals.size() != n) ||
        (!mesh->uvs.empty() && mesh->uvs.size() != n) ||
        (!mesh->joints.empty() && mesh->joints.size() != n))
      return fail("mesh \"" + name + "\" has attributes of different lengths"), nullptr;
    if (prim.indices >= 0) {
      if (!read(prim.indices, TINYGLTF_TYPE_SCALAR, mesh->indices,
                [](const unsigned char* p, int t) -> uint32_t {
                  if (t == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) return p[0];
                  if (t == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                    uint16_t u;
                    std::memcpy(&u, p, 2);
                    return u;
                  }
                  uint32_t u;
                  std::memcpy(&u, p, 4);
                  return u;
                }))
        return nullptr;
    } else {
      // Without an index list the vertices are taken three by three as they come, so six vertices
      // give 0 to 5, two triangles. From here on both kinds of mesh take the same path.
      for (uint32_t i = 0; i < n; ++i) mesh->indices.push_back(i);
    }
    if (mesh->indices.size() % 3 != 0)
      return fail("mesh \"" + name + "\" has a broken triangle list"), nullptr;
    for (uint32_t i : mesh->indices)
      if (i >= n) return fail("mesh \"" + name + "\" has an index past its vertices"), nullptr;
    // The mirror turns each triangle inside out. Swapping its last two corners, (0, 1, 2) to (0,
    // 2, 1), restores the side it faces.
    for (size_t i = 0; i + 2 < mesh->indices.size(); i += 3)
      std::swap(mesh->indices[i + 1], mesh->indices[i + 2]);
    // Gives a mesh without normals one per vertex, straight up, so the list still matches the
    // positions. Missing uvs are left empty.
    if (mesh->normals.empty()) mesh->normals.assign(n, Vec3(0, 1, 0));
    return mesh;
  }
};

// A matrix under the x mirror: S M S with S = diag(-1, 1, 1).
Mat4 mirrored(const Mat4& m) {
  // S is its own inverse, so mirrored matrices still multiply as before: S A S * S B S = S (A B)
  // S. A translation of (2, 3, 4) becomes (-2, 3, 4).
  const Mat4 s = glm::scale(Mat4(1.0f), Vec3(-1, 1, 1));
  return s * m * s;
}

// Turns a node's custom properties into lists of floats; a lone number becomes a list of one.
std::map<std::string, std::vector<float>, std::less<>> numbers(const tinygltf::Value& extras) {
  std::map<std::string, std::vector<float>, std::less<>> out;
  if (!extras.IsObject()) return out;
  for (const std::string& key : extras.Keys()) {
    const tinygltf::Value& v = extras.Get(key);
    std::vector<float> list;
    if (v.IsNumber()) {
      list.push_back(static_cast<float>(v.GetNumberAsDouble()));
    } else if (v.IsArray()) {
      for (size_t i = 0; i < v.ArrayLen(); ++i) {
        if (!v.Get(static_cast<int>(i)).IsNumber()) {
          // One entry of another kind drops the whole list: [1, "a", 2] leaves no key at all,
          // rather than a shortened list whose positions have shifted.
          list.clear();
          break;
        }
        list.push_back(static_cast<float>(v.Get(static_cast<int>(i)).GetNumberAsDouble()));
      }
    }
    if (!list.empty()) out.emplace(key, std::move(list));
  }
  return out;
}

// Appends one ModelSkin per glTF skin, so node skin indexes stay valid as they are. It stops at
// the first fault, leaving it in the reader.
bool readSkins(Reader& r, std::vector<ModelSkin>& out) {
  const auto& g = r.gltf;
  for (size_t i = 0; i < g.skins.size(); ++i) {
    const tinygltf::Skin& k = g.skins[i];
    const std::string where = "skin \"" + (k.name.empty() ? std::to_string(i) : k.name) + "\"";
    ModelSkin skin;
    skin.name = k.name;
    if (k.joints.empty()) return r.fail(where + " has no joints");
    // Mesh vertices hold joint indexes in 8 bits, so 0 to 255 is all they can name.
    if (k.joints.size() > 256) return r.fail(where + " has more than 256 joints");
    for (int j : k.joints) {
      if (j < 0 || static_cast<size_t>(j) >= g.nodes.size())
        return r.fail(where + " names a joint node that does not exist");
      skin.joints.push_back(j);
    }
    if (k.inverseBindMatrices >= 0) {
      if (!r.read(k.inverseBindMatrices, TINYGLTF_TYPE_MAT4, skin.inverseBind,
                  [](const unsigned char* p, int t) {
                    Mat4 m;
                    // glTF stores matrices column by column and glm indexes the column first, so c
                    // = 13 lands in column 3, row 1: the y of the translation.
                    for (int c = 0; c < 16; ++c) m[c / 4][c % 4] = Reader::component(p, t, c);
                    return mirrored(m);
                  }))
        return r.context(where);
      if (skin.inverseBind.size() != skin.joints.size())
        return r.fail(where + " has " + std::to_string(skin.inverseBind.size()) +
                      " inverse bind matrices for " + std::to_string(skin.joints.size()) +
                      " joints");
      for (const Mat4& m : skin.inverseBind)
        for (int c = 0; c < 16; ++c)
          if (!std::isfinite(m[c / 4][c % 4])) return r.fail(where + " has a matrix that is not finite");
    } else {
      // Without bind matrices each joint counts as having an identity one, which keeps the list as
      // long as the joints.
      skin.inverseBind.assign(skin.joints.size(), Mat4(1.0f));
    }
    out.push_back(std::move(skin));
  }
  return true;
}

// Converts each animation into a clip, turning its keys to game axes and checking them on the way.
// A clip with nothing but morph channels is still kept, with no channels and a duration of 0.
bool readClips(Reader& r, std::vector<ModelClip>& out) {
  const auto& g = r.gltf;
  for (size_t i = 0; i < g.animations.size(); ++i) {
    const tinygltf::Animation& a = g.animations[i];
    ModelClip clip;
    // An unnamed clip goes by its index, so the first one is found as "0".
    clip.name = a.name.empty() ? std::to_string(i) : a.name;
    for (size_t c = 0; c < a.channels.size(); ++c) {
      const tinygltf::AnimationChannel& ch = a.channels[c];
      const std::string where = "clip \"" + clip.name + "\" channel " + std::to_string(c);
      ModelChannel kept;
      if (ch.target_path == "weights") continue;  // morph targets: not drawn by the game
      if (ch.target_path == "translation") kept.path = ClipPath::Translation;
      else if (ch.target_path == "rotation") kept.path = ClipPath::Rotation;
      else if (ch.target_path == "scale") kept.path = ClipPath::Scale;
      else return r.fail(where + " moves \"" + clipped(ch.target_path) + "\"");
      if (ch.target_node < 0 || static_cast<size_t>(ch.target_node) >= g.nodes.size())
        return r.fail(where + " moves a node that does not exist");
      kept.node = ch.target_node;
      if (ch.sampler < 0 || static_cast<size_t>(ch.sampler) >= a.samplers.size())
        return r.fail(where + " has no sampler");
      const tinygltf::AnimationSampler& sm = a.samplers[static_cast<size_t>(ch.sampler)];
      size_t stride = 1, middle = 0;  // cubic-spline keys: in-tangent, value, out-tangent
      if (sm.interpolation.empty() || sm.interpolation == "LINEAR") {
        kept.interpolation = ClipInterpolation::Linear;
      } else if (sm.interpolation == "STEP") {
        kept.interpolation = ClipInterpolation::Step;
      } else if (sm.interpolation == "CUBICSPLINE") {
        // The interpolation stays at its default, Linear. Of each triple only the middle value is
        // used: key 2 reads values[2 * 3 + 1], which is entry 7.
        stride = 3, middle = 1;
      } else {
        return r.fail(where + " has the unknown interpolation \"" + clipped(sm.interpolation) + "\"");
      }
      auto scalar = [](const unsigned char* p, int t) { return Reader::component(p, t, 0); };
      if (!r.read(sm.input, TINYGLTF_TYPE_SCALAR, kept.times, scalar)) return r.context(where);
      const bool rot = kept.path == ClipPath::Rotation;
      std::vector<Vec4> values;
      // Only rotations have a fourth component. For a vec3 element, reading one would run on into
      // the next element or past the data.
      auto value = [rot](const unsigned char* p, int t) {
        return Vec4(Reader::component(p, t, 0), Reader::component(p, t, 1),
                    Reader::component(p, t, 2), rot ? Reader::component(p, t, 3) : 0.0f);
      };
      if (!r.read(sm.output, rot ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3, values, value))
        return r.context(where);
      // Must come before the duration is taken, as times.back() needs at least one key.
      if (kept.times.empty()) return r.fail(where + " has no keys");
      if (values.size() != kept.times.size() * stride)
        return r.fail(where + " has " + std::to_string(values.size()) + " values for " +
                      std::to_string(kept.times.size()) + " keys");
      for (size_t k = 0; k < kept.times.size(); ++k) {
        const float t = kept.times[k];
        // Equal neighbouring times pass, so a channel may jump at one instant; code that divides
        // by the gap between two keys has to expect 0.
        if (!std::isfinite(t) || t < 0.0f || (k > 0 && t < kept.times[k - 1]))
          return r.fail(where + " has key times that are negative or fall");
        Vec4 v = values[k * stride + middle];
        // One infinite or NaN component makes the sum infinite or NaN, so a single test covers all
        // four.
        if (!std::isfinite(v.x + v.y + v.z + v.w)) return r.fail(where + " has a value that is not finite");
        if (rot) {
          // A zero quaternion has no direction, and normalizing it would divide by zero.
          if (glm::length(v) < 1e-6f) return r.fail(where + " has a rotation of zero length");
          // The same mirror as for node rotations: x and w stay, y and z change sign. Scale keys
          // need no change, since mirroring a scale along the axes gives the same scale.
          v = glm::normalize(Vec4(v.x, -v.y, -v.z, v.w));
        } else if (kept.path == ClipPath::Translation) {
          v.x = -v.x;
        }
        kept.values.push_back(v);
      }
      // Times never fall within a channel, so its last key is its latest; the clip lasts as long
      // as its longest channel.
      clip.duration = std::max(clip.duration, kept.times.back());
      clip.channels.push_back(std::move(kept));
    }
    out.push_back(std::move(clip));
  }
  return true;
}

std::shared_ptr<Material> material(const tinygltf::Material& m) {
  auto out = makeMaterial(m.name);
  const auto& pbr = m.pbrMetallicRoughness;
  if (pbr.baseColorFactor.size() == 4)
    out->color = {pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2],
                  pbr.baseColorFactor[3]};
  if (m.emissiveFactor.size() == 3)
    out->emission = {m.emissiveFactor[0], m.emissiveFactor[1], m.emissiveFactor[2], 1.0f};
  // Marks a black emission with w = 0 and any other with w = 1.
  if (out->emission.x + out->emission.y + out->emission.z == 0.0f) out->emission.w = 0.0f;
  // Other alpha modes, such as MASK, keep the blend that makeMaterial gave.
  if (m.alphaMode == "BLEND") out->blend = Blend::Transparent;
  out->doubleSided = m.doubleSided;
  return out;
}

}  // namespace

// A file that can't be read is logged here; faults in its contents are logged by fromBytes, so
// each failure gives one line.
std::optional<Model> Model::load(const std::string& path) {
  std::string error;
  auto bytes = readRegularFile(path, error);
  if (!bytes) {
    log("model " + clipped(path) + ": " + error);
    return std::nullopt;
  }
  return fromBytes(*bytes, path);
}

std::optional<Model> Model::fromBytes(const std::string& bytes, const std::string& path) {
  tinygltf::TinyGLTF loader;
  // Has to be set before the load, which calls it for the images it meets.
  loader.SetImageLoader(keepImageUndecoded, nullptr);
  tinygltf::Model gltf;
  std::string err, warn;
  const bool ok = loader.LoadBinaryFromMemory(
      &gltf, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
      static_cast<unsigned int>(bytes.size()));
  if (!ok) {
    std::string why = err.empty() ? "not a binary glTF file" : err;
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    log("model " + clipped(path) + ": " + clipped(why, 160));
    return std::nullopt;
  }

  Model model;
  model.path_ = path;
  for (const tinygltf::Material& m : gltf.materials) model.materials_.push_back(material(m));
  // Worn by primitives that name no material or one out of range. It is not added to materials_,
  // whose indexes must match the file's.
  auto fallback = makeMaterial("default");

  Reader reader{gltf, {}};
  std::vector<std::vector<ModelPart>> meshes;
  for (const tinygltf::Mesh& m : gltf.meshes) {
    std::vector<ModelPart> parts;
    for (const tinygltf::Primitive& p : m.primitives) {
      auto mesh = reader.primitive(p, m.name);
      // Leaves this mesh only. The loop goes on to the next ones, but the reader keeps the first
      // fault and the stages below are skipped.
      if (!mesh) break;
      const bool known = p.material >= 0 && static_cast<size_t>(p.material) < model.materials_.size();
      parts.push_back({mesh, known ? model.materials_[static_cast<size_t>(p.material)] : fallback});
    }
    meshes.push_back(std::move(parts));
  }

  // The returned bool can be ignored because a failure also sets reader.error, which guards each
  // stage that follows.
  if (reader.error.empty()) readSkins(reader, model.skins_);
  if (reader.error.empty()) readClips(reader, model.clips_);
  // Sized up front because a node writes its index into its children, which may come later in the
  // list; it also keeps the reference n valid through the loop.
  model.nodes_.resize(gltf.nodes.size());
  for (size_t i = 0; i < gltf.nodes.size() && reader.error.empty(); ++i) {
    const tinygltf::Node& g = gltf.nodes[i];
    ModelNode& n = model.nodes_[i];
    n.name = g.name;
    if (g.translation.size() == 3)
      n.translation = mirrored({g.translation[0], g.translation[1], g.translation[2]});
    // Mirroring x keeps a rotation's x part and negates the parts about y and z.
    if (g.rotation.size() == 4)
      n.rotation = glm::normalize(Quat(static_cast<float>(g.rotation[3]),
                                       static_cast<float>(g.rotation[0]),
                                       -static_cast<float>(g.rotation[1]),
                                       -static_cast<float>(g.rotation[2])));
    if (g.scale.size() == 3) n.scale = {g.scale[0], g.scale[1], g.scale[2]};
    n.numbers = numbers(g.extras);
    if (g.mesh >= 0) {
      if (static_cast<size_t>(g.mesh) >= meshes.size()) {
        reader.fail("node \"" + g.name + "\" names a mesh that does not exist");
        break;
      }
      // Copies the parts but shares their meshes and materials, so two nodes naming one mesh point
      // at the same Mesh object.
      n.parts = meshes[static_cast<size_t>(g.mesh)];
    }
    if (g.skin >= 0) {
      // Relies on n.parts having been filled just above. Skins were read earlier, so the index can
      // be checked against the finished list.
      if (static_cast<size_t>(g.skin) >= model.skins_.size() || n.parts.empty()) {
        reader.fail("node \"" + g.name + "\" names a skin that does not exist, or has no mesh");
        break;
      }
      n.skin = g.skin;
      const size_t joints = model.skins_[static_cast<size_t>(g.skin)].joints.size();
      for (const ModelPart& p : n.parts) {
        if (p.mesh->joints.empty()) {
          reader.fail("node \"" + g.name + "\" is skinned but its mesh has no joints");
          break;
        }
        // Tests all four indexes, even those with zero weight: with 20 joints, 0 to 19 pass and a
        // 20 fails the load.
        for (const glm::u8vec4& j : p.mesh->joints)
          if (glm::any(glm::greaterThanEqual(glm::uvec4(j), glm::uvec4(joints))))
            reader.fail("node \"" + g.name + "\" uses a joint its skin does not have");
      }
    }
    for (int c : g.children) {
      if (c < 0 || static_cast<size_t>(c) >= gltf.nodes.size() || static_cast<size_t>(c) == i) {
        reader.fail("node \"" + g.name + "\" has a child that does not exist");
        break;
      }
      // The file lists children per node; this turns the link round, and nodes that nobody lists
      // keep -1 as roots.
      model.nodes_[static_cast<size_t>(c)].parent = static_cast<int>(i);
    }
  }
  // The one exit for faults from the reader and the node loop. The half-built model is dropped
  // here, so a caller never gets part of one.
  if (!reader.error.empty()) {
    log("model " + clipped(path) + ": " + clipped(reader.error, 160));
    return std::nullopt;
  }
  return model;
}

// Walks the nodes in file order, so the first wins when a name occurs twice. The result points
// into nodes_.
const ModelNode* Model::findQuiet(std::string_view name) const {
  for (const ModelNode& n : nodes_)
    if (n.name == name) return &n;
  return nullptr;
}

const ModelClip* Model::findClip(std::string_view name) const {
  for (const ModelClip& c : clips_)
    if (c.name == name) return &c;
  log("model " + clipped(path_) + ": no clip \"" + clipped(name) + "\"");
  return nullptr;
}

const ModelNode* Model::find(std::string_view name) const {
  const ModelNode* n = findQuiet(name);
  if (!n) log("model " + clipped(path_) + ": no node \"" + clipped(name) + "\"");
  return n;
}

}  // namespace engine
