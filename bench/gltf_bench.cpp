// gltf_bench: opening a large glTF scene and saving it back. The scene has
// 10,000 nodes with 100 keys on each node's translation, as a .glb; opening
// reads and checks it, makes its items and keys, and builds them into the
// host's scene (the goal: under 2 s); saving writes that scene back as a
// .glb. Counters give the file's size and the bytes per node, so a run at
// another size shows whether time and memory stay linear in the file.
#include "gltf/scene_file.h"
#include "scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A scene of `nodes` items keyed `keys` times on Position.X, Y and Z.
std::unique_ptr<host::Scene> keyedScene(int nodes, int keys) {
    auto scene = std::make_unique<host::Scene>();
    for (int n = 0; n < nodes; ++n) {
        host::Item &item = scene->addItem("node" + std::to_string(n), {double(n), 0, 0});
        for (const char *channel : {"Position.X", "Position.Y", "Position.Z"}) {
            host::Envelope &envelope = item.channel(channel)->envelope;
            for (int k = 0; k < keys; ++k)
                envelope.setKey(k / 30.0, n + 0.01 * k);
        }
    }
    return scene;
}

void build(const gltf::SceneItems &read, host::Scene &scene) {
    std::vector<host::Item *> items;
    items.reserve(read.items.size());
    for (const gltf::NodeItem &node : read.items) {
        host::Item &item = scene.addItem(node.name, node.position, node.rotation);
        for (const gltf::ChannelKeys &keys : node.keys) {
            host::Envelope &envelope = item.channel(keys.channel)->envelope;
            envelope.keys().reserve(keys.keys.size());
            for (const host::Key &key : keys.keys)
                envelope.setKey(key.time, key.value);
        }
        items.push_back(&item);
    }
    for (std::size_t i = 0; i < read.items.size(); ++i)
        if (read.items[i].parent >= 0)
            scene.setParent(*items[i], items[std::size_t(read.items[i].parent)]);
}

struct LargeFile {
    std::string path;
    std::size_t bytes = 0;
    LargeFile(int nodes, int keys) {
        char name[] = "/tmp/gltf-bench-XXXXXX";
        path = std::string(mkdtemp(name) ? name : "/tmp") + "/large.glb";
        const std::string written = gltf::writeScene(*keyedScene(nodes, keys), nullptr, true);
        std::ofstream(path, std::ios::binary) << written;
        bytes = written.size();
    }
    ~LargeFile() { std::remove(path.c_str()); }
};

void BM_OpenLargeGltf(benchmark::State &state) {
    const LargeFile file(int(state.range(0)), 100);
    for (auto _ : state) {
        const gltf::SceneItems read = gltf::readScene(file.path);
        host::Scene scene;
        build(read, scene);
        benchmark::DoNotOptimize(scene.items().size());
    }
    state.counters["file_bytes"] = double(file.bytes);
    state.counters["bytes_per_node"] = double(file.bytes) / double(state.range(0));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.bytes));
}
BENCHMARK(BM_OpenLargeGltf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveLargeGltf(benchmark::State &state) {
    const LargeFile file(int(state.range(0)), 100);
    const gltf::SceneItems read = gltf::readScene(file.path);
    host::Scene scene;
    build(read, scene);
    for (auto _ : state) {
        const std::string written = gltf::writeScene(scene, read.kept.get(), true);
        benchmark::DoNotOptimize(written.size());
    }
    state.counters["file_bytes"] = double(file.bytes);
}
BENCHMARK(BM_SaveLargeGltf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
