// gltf_fixture.h: small glTF files made in a test, and where tests put the
// glTF files they write.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace gltf_test {

using nlohmann::json;

inline std::string base64(const std::string &bytes) {
    static const char *digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                                std::uint8_t(bytes[i + 2]);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}

// A glTF document under construction: nodes as JSON, and float data
// added as accessors in one buffer.
struct Builder {
    json doc = {{"asset", {{"version", "2.0"}}}, {"nodes", json::array()}};
    std::string data;

    int node(json n) {
        doc["nodes"].push_back(std::move(n));
        return int(doc["nodes"].size() - 1);
    }
    int floats(const std::vector<float> &values, const char *type, bool bounds = false) {
        const std::size_t width = std::strcmp(type, "SCALAR") == 0 ? 1 : std::strcmp(type, "VEC3") == 0 ? 3 : 4;
        json view = {{"buffer", 0}, {"byteOffset", data.size()}, {"byteLength", values.size() * 4}};
        data.append(reinterpret_cast<const char *>(values.data()), values.size() * 4);
        doc["bufferViews"].push_back(view);
        json accessor = {{"bufferView", doc["bufferViews"].size() - 1}, {"componentType", 5126},
                         {"count", values.size() / width}, {"type", type}};
        if (bounds && !values.empty()) {
            float lo = values[0], hi = values[0];
            for (float v : values)
                lo = std::min(lo, v), hi = std::max(hi, v);
            accessor["min"] = {lo};
            accessor["max"] = {hi};
        }
        doc["accessors"].push_back(accessor);
        return int(doc["accessors"].size() - 1);
    }
    // One channel of the first animation.
    void animate(int node, const char *path, const std::vector<float> &times, const std::vector<float> &values,
                 const char *interpolation = "LINEAR") {
        const int input = floats(times, "SCALAR", true);
        const int output = floats(values, std::strcmp(path, "rotation") == 0 ? "VEC4" : "VEC3");
        if (!doc.contains("animations"))
            doc["animations"] = json::array({json{{"channels", json::array()}, {"samplers", json::array()}}});
        json &a = doc["animations"][0];
        a["samplers"].push_back({{"input", input}, {"output", output}, {"interpolation", interpolation}});
        a["channels"].push_back({{"sampler", a["samplers"].size() - 1}, {"target", {{"node", node}, {"path", path}}}});
    }
    // The .gltf text, its buffer a data URI.
    std::string text() const {
        json out = doc;
        if (!data.empty())
            out["buffers"] = json::array({json{{"byteLength", data.size()},
                                              {"uri", "data:application/octet-stream;base64," + base64(data)}}});
        return out.dump();
    }
    // The .gltf text with its buffer in a file of that name beside it.
    std::string textWithBuffer(const std::string &uri) const {
        json out = doc;
        out["buffers"] = json::array({json{{"byteLength", data.size()}, {"uri", uri}}});
        return out.dump();
    }
};

// A fresh, empty folder.
inline std::string freshFolder() {
    std::string pattern = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) + "/gltf-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string("/tmp");
}

inline void writeBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Where a test puts a glTF file it wrote: $KELZU_GLTF_OUT/NAME when that
// names a folder (the validator's stage checks every file there), else
// `fallback`/NAME.
inline std::string outputPath(const std::string &fallback, const std::string &name) {
    const char *out = std::getenv("KELZU_GLTF_OUT");
    struct stat info {};
    if (out && *out && ::stat(out, &info) == 0 && S_ISDIR(info.st_mode))
        return std::string(out) + "/" + name;
    return fallback + "/" + name;
}

} // namespace gltf_test
