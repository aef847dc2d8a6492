// fuzz_gltf: the glTF scene reader on any bytes, as `toolhost run --scene`
// reads a .gltf or .glb. Every input gives a scene or one gltf::FileError
// (anything else thrown ends the run as a finding); a scene it gives is
// built on the host, written back as glTF and .glb, and each of those reads
// again to as many items, so the writer writes only what the reader takes.
// Buffer files are looked for in an empty folder of the fuzzer's own.
#include "gltf/scene_file.h"
#include "scene.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string &emptyFolder() {
    static const std::string folder = [] {
        char name[] = "/tmp/fuzz-gltf-XXXXXX";
        return std::string(mkdtemp(name) ? name : "/nonexistent");
    }();
    return folder;
}

void build(const gltf::SceneItems &scene, host::Scene &out) {
    std::vector<host::Item *> items;
    for (const gltf::NodeItem &node : scene.items) {
        host::Item &item = out.addItem(node.name, node.position, node.rotation);
        for (const gltf::ChannelKeys &keys : node.keys)
            for (const host::Key &key : keys.keys)
                item.channel(keys.channel)->envelope.setKey(key.time, key.value);
        items.push_back(&item);
    }
    for (std::size_t i = 0; i < scene.items.size(); ++i)
        if (scene.items[i].parent >= 0)
            out.setParent(*items[i], items[std::size_t(scene.items[i].parent)]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    gltf::SceneItems scene;
    try {
        scene = gltf::readSceneBytes(bytes, "fuzz.gltf", emptyFolder());
    } catch (const gltf::FileError &) {
        return 0;
    }
    host::Scene built;
    build(scene, built);
    for (bool binary : {false, true}) {
        const std::string written = gltf::writeScene(built, scene.kept.get(), binary);
        try {
            if (gltf::readSceneBytes(written, "written.gltf", emptyFolder()).items.size() != scene.items.size())
                std::abort();
        } catch (const gltf::FileError &) {
            std::abort(); // the writer wrote what the reader refuses
        }
    }
    return 0;
}
