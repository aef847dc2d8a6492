// scene_file.h: a glTF 2.0 scene (.gltf with its buffers beside it, or
// .glb) as items of the host's scene, and the host's scene written back as
// glTF with its keys as one animation. docs/gltf.md states how the two
// describe the same thing.
#pragma once

#include "scene.h"

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace gltf {

// A file that cannot be read as a scene. The message names the file and the
// JSON path (nodes[3].children[0]) or the byte offset at fault.
struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// How much a scene may bring in: the scene file and every buffer it names,
// data URIs included, together.
constexpr std::size_t defaultMaxSceneBytes = std::size_t(256) << 20;
// The most nodes a scene may have: a hundred times the largest scene the
// host is measured with.
constexpr std::size_t defaultMaxNodes = 1000000;
// The most keys resampling may make over one file: an hour at 30 frames per
// second on nine samplers, and a bound on what a small file with a long
// sampler can cost (about 80 bytes a key while read, so some 80 MiB).
constexpr std::size_t defaultMaxResampledKeys = std::size_t(1) << 20;
// How deep lists and objects may nest in the JSON, as in a scenario.
constexpr std::size_t maxJsonDepth = 64;
// Deepest chain of parents above a node.
constexpr int maxDepth = host::Scene::maxParentDepth;

struct ChannelKeys {
    std::string channel; // "Position.X", ..., "Scale.Z"
    std::vector<host::Key> keys;
};

// A node as an item: its own (local) channels' values where they have no
// key, its keys, and its parent among the earlier-or-later items.
struct NodeItem {
    std::string name;   // unique among the scene's items
    int node = -1;      // the node's index in the file
    int parent = -1;    // index into SceneItems::items, -1 for none
    host::Vec3 position{};
    host::Vec3 rotation{}; // heading, pitch, bank in radians
    host::Vec3 scale{1.0, 1.0, 1.0};
    std::vector<ChannelKeys> keys;
    // The box its mesh fills, in its own frame, from the mesh's POSITION
    // bounds: for drawing the scene recognisably. None without a mesh or
    // without finite bounds.
    bool hasMeshBox = false;
    host::Vec3 meshMin{}, meshMax{};
};

// What a file holds that writing it back needs: everything the items do
// not carry (meshes, materials, cameras, skins, images, buffers).
class Kept;

struct SceneItems {
    std::vector<NodeItem> items; // in the order of the file's nodes
    // What the reading changed, said once each: names made, channels
    // resampled.
    std::vector<std::string> notes;
    std::shared_ptr<const Kept> kept;
};

struct ReadOptions {
    std::size_t maxSceneBytes = defaultMaxSceneBytes;
    std::size_t maxNodes = defaultMaxNodes;
    std::size_t maxResampledKeys = defaultMaxResampledKeys;
};

// Reads a .glb (by its first four bytes, "glTF") or a .gltf whose buffers
// are files in the same folder (or below it) or data URIs. Throws FileError.
SceneItems readScene(const std::string &path, const ReadOptions &options = {});
// The same from bytes already read; `name` is for messages and `folder` is
// where buffer files are looked for.
SceneItems readSceneBytes(const std::string &bytes, const std::string &name, const std::string &folder,
                          const ReadOptions &options = {});

// The scene as glTF: every item a node (an item read from `kept`'s file
// keeps its node, with everything else of that file carried over), each
// node's translation, rotation and scale the channels' values where they
// have no key, and the keys as one animation of LINEAR samplers. `binary`
// gives a .glb, otherwise a .gltf with its buffers as data URIs.
std::string writeScene(const host::Scene &scene, const Kept *kept, bool binary);
// Writes writeScene's bytes to `path`, a .glb when the name ends so.
// Throws std::runtime_error when the file cannot be written.
void writeSceneFile(const host::Scene &scene, const Kept *kept, const std::string &path);

} // namespace gltf
