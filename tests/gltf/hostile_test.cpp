// hostile_test.cpp: a glTF file is a stranger's input. Every refusal names
// the file and the JSON path or byte offset at fault, and nothing outside
// the scene's folder is read.
#include "gltf/scene_file.h"
#include "gltf_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace gltf_test;

// One node animated by a LINEAR translation over three times.
Builder animated() {
    Builder b;
    b.node({{"name", "a"}});
    // Gives accessor 0 (three times, SCALAR, with min and max) in bufferView 0, 12 bytes at offset
    // 0, and accessor 1 (nine floats read as three VEC3) in bufferView 1, 36 bytes at offset 12.
    // The one buffer is 48 bytes, and the broken cases below are edits of this layout.
    b.animate(0, "translation", {0, 1, 2}, {0, 0, 0, 1, 0, 0, 2, 0, 0});
    return b;
}

// Returns the FileError's message, or an empty string when readScene accepts the file. Any other
// exception passes through and fails the calling test, so callers read an empty result as
// acceptance.
std::string refusal(const std::string &path, const gltf::ReadOptions &options = {}) {
    try {
        gltf::readScene(path, options);
    } catch (const gltf::FileError &e) {
        return e.what();
    }
    return "";
}

TEST(GltfHostile, EachBrokenFileIsRefusedNamingTheFileAndWhere) {
    // Each case names a change, the edit that makes it, and text the refusal must hold. The edits
    // rely on animated()'s layout: count 4 on accessor 0 asks for 16 bytes of a 12-byte view, and
    // byteLength 1000 on view 1 runs past the 48-byte buffer from offset 12. Stride 4 is shorter
    // than one 12-byte VEC3, count 2 on accessor 1 gives two values for three times, and
    // byteLength 4096 asks for more than the 48 bytes the data URI holds.
    struct Case {
        const char *what;
        std::function<void(json &)> breakIt;
        const char *where; // in the message
    } cases[] = {
        {"absolute buffer path", [](json &d) { d["buffers"][0]["uri"] = "/etc/passwd"; }, "buffers[0].uri"},
        {"up and out", [](json &d) { d["buffers"][0]["uri"] = "../secret.bin"; }, "buffers[0].uri"},
        {"up and out, escaped", [](json &d) { d["buffers"][0]["uri"] = "sub/%2e%2e/%2E%2E/secret.bin"; }, "buffers[0].uri"},
        {"a URL", [](json &d) { d["buffers"][0]["uri"] = "https://example.com/a.bin"; }, "buffers[0].uri"},
        {"a file that is not there", [](json &d) { d["buffers"][0]["uri"] = "missing.bin"; }, "buffers[0].uri"},
        {"buffer shorter than it says", [](json &d) { d["buffers"][0]["byteLength"] = 4096; }, "hostile.gltf"},
        {"child out of range", [](json &d) { d["nodes"][0]["children"] = {7}; }, "nodes[0].children[0]"},
        {"own child", [](json &d) { d["nodes"][0]["children"] = {0}; }, "nodes[0].children[0]"},
        {"two parents", [](json &d) {
             // Node 1 claims node 0 as its child first, so the second claim, from node 2, is the
             // one the message names.
             d["nodes"].push_back({{"children", {0}}});
             d["nodes"].push_back({{"children", {0}}});
         }, "nodes[2].children[0]"},
        {"a loop", [](json &d) {
             // Nodes 0, 1 and 2 each name the next as their child, and node 2 names node 0,
             // closing a loop that no single index shows. The message is matched by its wording
             // instead of a path.
             d["nodes"][0]["children"] = {1};
             d["nodes"].push_back({{"children", {2}}});
             d["nodes"].push_back({{"children", {0}}});
         }, "make a loop"},
        {"accessor past its view", [](json &d) { d["accessors"][0]["count"] = 4; }, "accessors[0]"},
        {"accessor offset past its view", [](json &d) { d["accessors"][1]["byteOffset"] = 1u << 31; }, "accessors[1]"},
        {"view past its buffer", [](json &d) { d["bufferViews"][1]["byteLength"] = 1000; }, "bufferViews[1]"},
        {"view offset overflowing", [](json &d) { d["bufferViews"][1]["byteOffset"] = 18446744073709551000ull; }, "hostile.gltf"},
        {"stride shorter than an element", [](json &d) { d["bufferViews"][1]["byteStride"] = 4; }, "bufferViews[1]"},
        {"integer times", [](json &d) { d["accessors"][0]["componentType"] = 5121; }, "accessors[0].componentType"},
        {"unknown component type", [](json &d) { d["accessors"][1]["componentType"] = 9999; }, "hostile.gltf"},
        {"times as vectors", [](json &d) { d["accessors"][0]["type"] = "VEC3"; }, "accessors[0].type"},
        {"too few values", [](json &d) { d["accessors"][1]["count"] = 2; }, "accessors[1].count"},
        {"sampler out of range", [](json &d) { d["animations"][0]["channels"][0]["sampler"] = 5; }, "animations[0].channels[0]"},
        {"target node out of range", [](json &d) { d["animations"][0]["channels"][0]["target"]["node"] = 9; }, "animations[0].channels[0]"},
        {"unknown interpolation", [](json &d) { d["animations"][0]["samplers"][0]["interpolation"] = "BEZIER"; }, "animations[0].samplers[0].interpolation"},
        {"accessor that is not there", [](json &d) { d["animations"][0]["samplers"][0]["input"] = 40; }, "hostile.gltf"},
    };
    // One folder serves every case; hostile.gltf is overwritten on each pass.
    const std::string folder = freshFolder();
    // A real file one level up, so the "../secret.bin" case is refused for leaving the folder, not
    // merely because nothing is there.
    writeBytes(folder + "/../secret.bin", std::string(12, 'x'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built afresh per case so one case's edit never carries into the next. The document comes
        // from text(), so buffers[0] exists with its data URI for the cases that edit it.
        Builder b = animated();
        json doc = json::parse(b.text());
        c.breakIt(doc);
        writeBytes(folder + "/hostile.gltf", doc.dump());
        const std::string message = refusal(folder + "/hostile.gltf");
        // An ASSERT returns from the whole test, so an accepted case stops the remaining cases
        // from running.
        ASSERT_FALSE(message.empty()) << "accepted";
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the full path and ": ".
        EXPECT_EQ(message.rfind(folder + "/hostile.gltf: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
    }
}

TEST(GltfHostile, ANumberPastADoubleIsRefused) {
    const std::string folder = freshFolder();
    // 2.0e998 is far beyond the largest double. Only the file's path is checked, not where in the
    // file the number sits.
    writeBytes(folder + "/huge.gltf", R"({"asset": {"version": "2.0"}, "nodes": [{"translation": [2.0e998, 0, 0]}]})");
    EXPECT_NE(refusal(folder + "/huge.gltf").find(folder + "/huge.gltf: "), std::string::npos);
}

TEST(GltfHostile, TimesThatDoNotIncreaseAreRefused) {
    Builder b;
    b.node({{"name", "a"}});
    // The last two times are equal; times have to rise strictly, so the reader must refuse them.
    b.animate(0, "translation", {0, 1, 1}, {0, 0, 0, 1, 0, 0, 2, 0, 0});
    const std::string folder = freshFolder();
    writeBytes(folder + "/t.gltf", b.text());
    EXPECT_NE(refusal(folder + "/t.gltf").find("times must increase"), std::string::npos);
}

TEST(GltfHostile, AHierarchyOf64ParentsIsReadAndOneMoreIsRefused) {
    const std::string folder = freshFolder();
    for (int parents : {64, 65}) {
        Builder b;
        // For i below parents, node i has node i+1 as its only child, and the last node is a leaf.
        // With 64 parents the chain has 65 nodes and node 64 has 64 ancestors; with 65 parents,
        // node 65 has one ancestor too many.
        for (int i = 0; i <= parents; ++i)
            b.node(i < parents ? json{{"children", {i + 1}}} : json::object());
        writeBytes(folder + "/deep.gltf", b.text());
        if (parents == 64) {
            const gltf::SceneItems scene = gltf::readScene(folder + "/deep.gltf");
            // Parent is an index into items: the last item, node 64, hangs from node 63.
            EXPECT_EQ(scene.items.back().parent, 63);
        } else {
            // refusal is called a second time only to show the message when the check fails.
            EXPECT_NE(refusal(folder + "/deep.gltf").find("nodes[65]: has more than 64 parents"), std::string::npos)
                << refusal(folder + "/deep.gltf");
        }
    }
}

// 64 levels of lists and objects are read, 65 refused at the opening
// bracket that goes one too deep, in a .gltf and in a .glb's JSON chunk;
// brackets inside a string do not count.
TEST(GltfHostile, JsonNestedDeeperThan64LevelsIsRefusedBeforeParsing) {
    // The four bytes of v, least significant first, which is how GLB stores its header fields.
    const auto le = [](std::uint32_t v) {
        return std::string{char(v & 255), char((v >> 8) & 255), char((v >> 16) & 255), char(v >> 24)};
    };
    const std::string folder = freshFolder();
    for (bool binary : {false, true}) {
        for (std::size_t levels : {std::size_t(64), std::size_t(65)}) {
            SCOPED_TRACE(std::string(binary ? "glb, " : "gltf, ") + std::to_string(levels) + " levels");
            // The document is level 1, "extras" holds the rest.
            const std::string head = R"({"asset":{"version":"2.0"},"nodes":[{"name":"[[{{"}],"extras":)";
            // The k-th '[' after head sits at depth k + 1. With levels 65, the 64th bracket, at
            // offset head.size() + 63, is the first at depth 65.
            std::string text = head + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
            std::string bytes = text;
            if (binary) {
                // Spaces pad the JSON chunk to a multiple of four bytes, as the GLB layout asks.
                // The padding goes after the text, so the expected offset does not move.
                while (text.size() % 4)
                    text += ' ';
                // A 12-byte header (magic, version 2, total length) comes first, then an 8-byte
                // chunk header (length, type JSON). That is why offsets in the .glb are 20 further
                // on.
                bytes = "glTF" + le(2) + le(std::uint32_t(20 + text.size())) + le(std::uint32_t(text.size())) + "JSON" + text;
            }
            const std::string path = folder + (binary ? "/deep.glb" : "/deep.gltf");
            writeBytes(path, bytes);
            if (levels == 64) {
                // The single node gives one item; 64 levels are within the limit.
                EXPECT_EQ(gltf::readScene(path).items.size(), 1u);
            } else {
                const std::size_t at = (binary ? 20 : 0) + head.size() + 63;
                const std::string message = refusal(path);
                EXPECT_EQ(message.rfind(path + ": byte " + std::to_string(at) + ": ", 0), 0u) << message;
                EXPECT_NE(message.find("deeper than 64"), std::string::npos) << message;
            }
        }
    }
    // Megabytes deep: refused, not a stack overflow.
    writeBytes(folder + "/deeper.gltf", R"({"asset":{"version":"2.0"},"extras":)" + std::string(4 << 20, '['));
    // 4 << 20 is 4194304 opening brackets with no closers. The depth check has to stop at the 65th
    // level instead of going through all of them.
    EXPECT_NE(refusal(folder + "/deeper.gltf").find("deeper than 64"), std::string::npos);
}

TEST(GltfHostile, TheNodeLimitIsReadAndOneMoreIsRefused) {
    Builder b;
    for (int i = 0; i < 3; ++i)
        b.node(json::object());
    gltf::ReadOptions options;
    options.maxNodes = 3;
    // readSceneBytes takes the text, the name used in messages, and a folder for relative buffers.
    // With maxNodes 3, the three nodes are exactly at the limit.
    EXPECT_EQ(gltf::readSceneBytes(b.text(), "n.gltf", ".", options).items.size(), 3u);
    options.maxNodes = 2;
    try {
        gltf::readSceneBytes(b.text(), "n.gltf", ".", options);
        ADD_FAILURE() << "accepted";
    } catch (const gltf::FileError &e) {
        // With one node fewer allowed than given, the refusal gives the count and the limit under
        // the JSON path "nodes".
        EXPECT_EQ(std::string(e.what()).rfind("n.gltf: nodes: has 3 nodes; at most 2", 0), 0u) << e.what();
    }
}

// Many nodes of one name are made unique in time linear in their number
// (trying .2, .3, ... afresh for each would take minutes here).
TEST(GltfHostile, ManyNodesOfOneNameAreNamedInLinearTime) {
    Builder b;
    for (int i = 0; i < 100000; ++i)
        b.node({{"name", "a"}});
    // Renaming starts from the second node: node 1 becomes a.2, and node 99999 becomes a.100000.
    const gltf::SceneItems scene = gltf::readSceneBytes(b.text(), "same.gltf", ".");
    EXPECT_EQ(scene.items[1].name, "a.2");
    EXPECT_EQ(scene.items.back().name, "a.100000");
}

// A STEP sampler over one second is resampled as 31 frames, counted with
// its last time: 32 keys against the limit.
TEST(GltfHostile, TheResamplingLimitIsReadAndOneLessIsRefused) {
    Builder b;
    b.node({{"name", "a"}});
    b.animate(0, "translation", {0, 1}, {0, 0, 0, 1, 0, 0}, "STEP");
    gltf::ReadOptions options;
    options.maxResampledKeys = 32;
    // items[0].keys holds one entry per channel, so the 3 here counts Position.X, Y and Z, not
    // keys. A limit of 32 keys per channel is exactly what the sampler needs.
    EXPECT_EQ(gltf::readSceneBytes(b.text(), "r.gltf", ".", options).items[0].keys.size(), 3u);
    // One below the 32 keys needed, so the same sampler is refused at its JSON path.
    options.maxResampledKeys = 31;
    try {
        gltf::readSceneBytes(b.text(), "r.gltf", ".", options);
        ADD_FAILURE() << "accepted";
    } catch (const gltf::FileError &e) {
        EXPECT_EQ(std::string(e.what()).rfind("r.gltf: animations[0].samplers[0]: resampling", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("more than 31 keys"), std::string::npos) << e.what();
    }
}

TEST(GltfHostile, BuffersBesideTheSceneAndInFoldersBelowItAreRead) {
    const std::string folder = freshFolder();
    Builder b = animated();
    // A subfolder below the scene's folder, holding a buffer whose name has a space that the URI
    // writes as %20. The reader has to decode it to find the file.
    ASSERT_EQ(::mkdir((folder + "/data").c_str(), 0755), 0);
    writeBytes(folder + "/data/my buffer.bin", b.data);
    writeBytes(folder + "/beside.gltf", b.textWithBuffer("data/my%20buffer.bin"));
    EXPECT_EQ(gltf::readScene(folder + "/beside.gltf").items.size(), 1u);
}

TEST(GltfHostile, TheSizeLimitCountsTheFileAndItsBuffers) {
    const std::string folder = freshFolder();
    Builder b = animated();
    writeBytes(folder + "/scene.bin", b.data);
    const std::string text = b.textWithBuffer("scene.bin");
    writeBytes(folder + "/scene.gltf", text);
    gltf::ReadOptions options;
    // Exactly the .gltf's bytes plus its 48-byte buffer, and this is accepted: the two are summed
    // and the limit is inclusive.
    options.maxSceneBytes = text.size() + b.data.size();
    EXPECT_EQ(gltf::readScene(folder + "/scene.gltf", options).items.size(), 1u) << "at the limit";
    options.maxSceneBytes -= 1;
    EXPECT_NE(refusal(folder + "/scene.gltf", options).find("too large"), std::string::npos) << "one past";
    // Below the .gltf's own size, so the refusal needs no buffer to be read.
    options.maxSceneBytes = text.size() - 1;
    EXPECT_NE(refusal(folder + "/scene.gltf", options).find("too large"), std::string::npos) << "the file alone";
    // The default limit, on a file far past it: refused before it is read.
    ASSERT_EQ(truncate((writeBytes(folder + "/huge.glb", "glTF"), folder + "/huge.glb").c_str(), 1LL << 30), 0);
    // The file above is four bytes grown by truncate to 1 << 30 bytes without writing them. The
    // comma expression writes first and then yields the path.
    EXPECT_NE(refusal(folder + "/huge.glb").find("too large"), std::string::npos);
}

// A buffer that gives more bytes than its size said (a file of /proc, here
// through a link) is refused while it is read, as the size limit says.
TEST(GltfHostile, ABufferThatGrowsPastTheLimitWhileReadIsRefused) {
    const std::string folder = freshFolder();
    // The buffer is a link to /proc/self/status, a Linux file whose stat size is 0 though reading
    // it gives many lines.
    ASSERT_EQ(::symlink("/proc/self/status", (folder + "/grows.bin").c_str()), 0);
    Builder b;
    b.node({{"name", "a"}});
    json doc = json::parse(b.textWithBuffer("grows.bin"));
    // A claimed byteLength of 4 keeps the declared total under the limit; only the bytes actually
    // read can go over it.
    doc["buffers"][0]["byteLength"] = 4;
    const std::string text = doc.dump();
    writeBytes(folder + "/grows.gltf", text);
    gltf::ReadOptions options;
    // This leaves sixteen bytes of room for buffers, fewer than the status file gives.
    options.maxSceneBytes = text.size() + 16;
    const std::string message = refusal(folder + "/grows.gltf", options);
    EXPECT_EQ(message.rfind(folder + "/grows.gltf: the scene is too large", 0), 0u) << message;
}

TEST(GltfHostile, ABrokenGlbIsRefusedAtItsByteOffset) {
    const auto le = [](std::uint32_t v) {
        return std::string{char(v & 255), char((v >> 8) & 255), char((v >> 16) & 255), char(v >> 24)};
    };
    const std::string json = "{\"asset\":{\"version\":\"2.0\"}}  ";
    // A 12-byte header, an 8-byte chunk header, then the 29-byte JSON: 49 bytes in all.
    const std::string good = "glTF" + le(2) + le(12 + 8 + std::uint32_t(json.size())) + le(std::uint32_t(json.size())) + "JSON" + json;
    // Each case breaks one field of good and names the byte offset the refusal must give. The
    // offsets are 8 where a cut-short file ends, 4 for the version, 8 for the total length, 12 for
    // the chunk length, 16 for the chunk type, and 30 inside the JSON text, which starts at 20.
    // The last case pads with spaces so the chunk keeps its 29 bytes.
    struct Case {
        const char *what;
        std::string bytes;
        const char *where;
    } cases[] = {
        {"cut short", "glTF" + le(2), "byte 8"},
        {"version 1", "glTF" + le(1) + good.substr(8), "byte 4"},
        {"length not the file's", "glTF" + le(2) + le(9999) + good.substr(12), "byte 8"},
        {"JSON chunk past the end", good.substr(0, 12) + le(9999) + good.substr(16), "byte 12"},
        {"first chunk not JSON", good.substr(0, 16) + "BIN" + '\0' + good.substr(20), "byte 16"},
        {"not JSON inside", good.substr(0, 20) + "{\"asset\" [}" + std::string(json.size() - 11, ' '), "byte 30"},
    };
    const std::string folder = freshFolder();
    writeBytes(folder + "/good.glb", good);
    // The unbroken file holds no nodes and reads as zero items, so each case below is refused for
    // its own change.
    EXPECT_EQ(gltf::readScene(folder + "/good.glb").items.size(), 0u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(folder + "/broken.glb", c.bytes);
        const std::string message = refusal(folder + "/broken.glb");
        EXPECT_EQ(message.rfind(folder + "/broken.glb: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
    }
}

} // namespace
