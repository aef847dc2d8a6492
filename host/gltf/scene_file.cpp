// scene_file.cpp: reading and writing glTF 2.0 scenes. tinygltf parses and
// serialises the file; this file is the only one that includes its header.
// Before tinygltf sees a file, the checks here refuse what a stranger's file
// could use against the reader: buffer paths outside the scene's folder, a
// node hierarchy with loops or more than maxDepth levels, a GLB whose chunks
// overrun it, more bytes than the limit. Accessors are read only after their
// offsets, strides, counts and component types are checked against their
// buffers.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include "gltf/rotation.h"
#include "gltf/scene_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace gltf {

// Made by Reader::read and handed out through SceneItems::kept; writeScene starts from a copy of
// this model, so whatever the host does not change goes back out as it came.
class Kept {
public:
    tinygltf::Model model;
    // Filled by build with the names made unique, so each item finds its own node again when the
    // scene is written.
    std::unordered_map<std::string, int> nodeOfItem; // item name -> node index
};

namespace {

using nlohmann::json;

// Resampled channels get one key every 1/30 s, plus one key at the sampler's last time.
constexpr double framesPerSecond = 30.0;
constexpr double pi = 3.14159265358979323846;

// The message is "file: where: what", or "file: what" when `where` is empty; for example "a.gltf:
// nodes: must be a list".
[[noreturn]] void fail(const std::string &file, const std::string &where, const std::string &what) {
    throw FileError(file + ": " + (where.empty() ? "" : where + ": ") + what);
}

// indexed("nodes", 3) gives "nodes[3]", the way the file's places are named in messages.
std::string indexed(const char *array, std::size_t i) { return std::string(array) + "[" + std::to_string(i) + "]"; }

// ---- the file's bytes ------------------------------------------------------

std::string readWhole(const std::string &path, std::size_t maxBytes, const std::string &forMessages) {
    // `forMessages` names the scene in messages even when `path` is one of its buffers, so a
    // refused buffer is reported under the scene's name.
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        fail(forMessages, "", "cannot read " + path + " (" + std::strerror(errno) + ")");
    struct stat info {};
    // When fstat fails, `info` stays zeroed: neither the folder check nor the size check applies,
    // and only the limit inside the read loop holds.
    if (fstat(fileno(f), &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fclose(f);
        fail(forMessages, "", path + " is a folder, not a file");
    }
    // The size given by stat is checked only for regular files; pipes and other files are bounded
    // by the loop below.
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
        std::fclose(f);
        fail(forMessages, "", "the scene is too large: " + path + " has " + std::to_string(info.st_size) +
                                  " bytes (at most " + std::to_string(maxBytes) + " are read, with the buffers)");
    }
    std::string out;
    char buffer[1 << 16];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        if (n == 0)
            break;
        // Checked before appending, so `out` never grows past maxBytes, even when the file grows
        // while it is read.
        if (out.size() + n > maxBytes) {
            std::fclose(f);
            fail(forMessages, "", "the scene is too large: more than " + std::to_string(maxBytes) +
                                      " bytes with its buffers (at most " + std::to_string(maxBytes) + " are read)");
        }
        out.append(buffer, n);
    }
    // A read error also ends the loop with n == 0, so ferror tells it apart from the end of the
    // file.
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad)
        fail(forMessages, "", "cannot read " + path);
    return out;
}

// The caller must make sure that four bytes exist at `at`; bytes 01 00 00 00 give 1.
std::uint32_t le32(const std::string &bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

// The JSON chunk of a GLB, after checking the header and chunk lengths.
std::string glbJson(const std::string &bytes, const std::string &file) {
    // 20 bytes: the 12-byte header (magic, version, total length), then the first chunk's length
    // and type.
    if (bytes.size() < 20)
        fail(file, "byte " + std::to_string(bytes.size()), "a GLB file ends before its 12-byte header and first chunk header");
    if (le32(bytes, 4) != 2)
        fail(file, "byte 4", "GLB version " + std::to_string(le32(bytes, 4)) + " (only version 2 is read)");
    const std::uint32_t length = le32(bytes, 8);
    if (length != bytes.size())
        fail(file, "byte 8", "the GLB header gives a length of " + std::to_string(length) + " bytes, but the file has " +
                                 std::to_string(bytes.size()));
    const std::uint32_t jsonLength = le32(bytes, 12);
    // The first chunk's type word must be the one glTF gives to JSON chunks.
    if (le32(bytes, 16) != 0x4E4F534Au)
        fail(file, "byte 16", "the first GLB chunk is not JSON");
    // bytes.size() is at least 20 here, so the subtraction cannot wrap. With a 100-byte file a
    // JSON length of 80 ends exactly at the end, and a length of 81 is refused.
    if (jsonLength > bytes.size() - 20)
        fail(file, "byte 12", "the JSON chunk's length (" + std::to_string(jsonLength) + ") runs past the end of the file");
    const std::size_t next = 20 + std::size_t(jsonLength);
    // Only the chunk after the JSON is checked: with JSON ending at byte 90 of 100, its header
    // fits and its length may be at most 2.
    if (next < bytes.size()) {
        if (bytes.size() - next < 8)
            fail(file, "byte " + std::to_string(next), "a chunk header is cut off");
        const std::uint32_t binLength = le32(bytes, next);
        if (binLength > bytes.size() - next - 8)
            fail(file, "byte " + std::to_string(next), "the chunk's length (" + std::to_string(binLength) +
                                                           ") runs past the end of the file");
    }
    // The JSON text only; tinygltf is later given the whole file, BIN chunk included.
    return bytes.substr(20, jsonLength);
}

// Refuses lists and objects nested deeper than maxJsonDepth, before any
// parser that descends once per level sees the text. Strings are skipped,
// so brackets inside them do not count; `base` is where the text starts in
// the file, for the byte offset in the message.
void checkNesting(const std::string &text, const std::string &file, std::size_t base) {
    // Only nesting is judged here; brackets that do not match are left for the JSON parser to
    // report.
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Fails at the first bracket that goes past the limit, giving its offset in the file.
            if (++depth > maxJsonDepth)
                fail(file, "byte " + std::to_string(base + i),
                     "lists and objects nest deeper than " + std::to_string(maxJsonDepth) + " levels");
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A closing bracket at depth zero is ignored rather than taking the depth below zero.
            --depth;
        }
    }
}

// ---- buffer paths ----------------------------------------------------------

std::string percentDecoded(const std::string &uri) {
    // "%2e%2e" becomes ".."; a "%" without two hex digits after it, as in "%zz" or a "%4" at the
    // end, is kept as it is.
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            // At most two hex digits, so the value is always 0 to 255.
            out += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// Why a buffer's uri may not be read, or "" when it names a file beside the
// scene (or in a folder below it).
std::string refusedPath(const std::string &uri) {
    // The decoded path is judged, so ".." or a NUL written as escapes is refused too.
    const std::string path = percentDecoded(uri);
    if (path.empty())
        return "an empty uri";
    if (path.find('\0') != std::string::npos)
        return "a uri with a NUL byte";
    if (path[0] == '/' || path[0] == '\\')
        return "an absolute path; buffers are read only from beside the scene";
    if (path.find(':') != std::string::npos)
        return "a URL or drive; buffers are read only from files beside the scene or data: URIs";
    if (path.find('\\') != std::string::npos)
        return "a path with a backslash; use /";
    std::size_t start = 0;
    // Every '/'-separated segment is compared in full: "a/../b" and "../b" are refused, "a/..b"
    // and "a//b" pass. The `<=` also checks the last segment, even when it is empty.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            return "a path through \"..\"; buffers are read only from beside the scene";
        start = end + 1;
    }
    return "";
}

// Passed to tinygltf's file callbacks as their user pointer; it lives on Reader::read's stack for
// the length of one load.
struct FileAccess {
    std::string folder;  // where the scene is, with a trailing '/'
    std::string file;    // for messages
    std::size_t budget;  // bytes still allowed
    std::string refusal; // why readBuffer refused a file, as a FileError's message
};

// tinygltf asks with the folder already in front; the part after it must pass the same rules as a
// buffer's uri, and the path must be a regular file.
bool fileExists(const std::string &path, void *user) {
    const FileAccess &access = *static_cast<FileAccess *>(user);
    if (path.compare(0, access.folder.size(), access.folder) != 0 ||
        !refusedPath(path.substr(access.folder.size())).empty())
        return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Paths are used as given, with no expansion of any kind.
std::string expandPath(const std::string &path, void *) { return path; }

// Every file read takes its size from the shared budget, so all buffers together stay within what
// is left after the scene's own bytes.
bool readBuffer(std::vector<unsigned char> *out, std::string *err, const std::string &path, void *user) {
    FileAccess &access = *static_cast<FileAccess *>(user);
    if (!fileExists(path, user)) {
        *err = "not a file beside the scene";
        return false;
    }
    // No exception may pass through the parser: the refusal goes back as
    // false, and its message is kept for the reader to throw.
    try {
        const std::string bytes = readWhole(path, access.budget, access.file);
        // readWhole refuses more than `budget` bytes, so this subtraction cannot wrap.
        access.budget -= bytes.size();
        out->assign(bytes.begin(), bytes.end());
        return true;
    } catch (const std::exception &e) {
        access.refusal = e.what();
        *err = e.what();
        return false;
    }
}

// Reading never writes a file; a write asked for during a load fails with this message.
bool writeRefused(std::string *err, const std::string &, const std::vector<unsigned char> &, void *) {
    *err = "the reader writes no file";
    return false;
}

// Images are carried, never decoded.
bool keepImage(tinygltf::Image *, const int, std::string *, std::string *, int, int, const unsigned char *, int,
               void *) {
    // Reports success without decoding, so image data only passes through.
    return true;
}

// ---- checks on the JSON before tinygltf reads it ---------------------------

std::size_t externalBytes(const json &doc, const std::string &file, const std::string &folder) {
    // Sums the sizes of the external buffer files before tinygltf opens any, so an oversized scene
    // is refused early. data: URIs are skipped because their bytes are part of the text already
    // counted.
    std::size_t total = 0;
    const auto buffers = doc.find("buffers");
    // Buffers that are missing or not a list are left for tinygltf to judge.
    if (buffers == doc.end() || !buffers->is_array())
        return 0;
    for (std::size_t i = 0; i < buffers->size(); ++i) {
        const json &buffer = (*buffers)[i];
        if (!buffer.is_object())
            fail(file, indexed("buffers", i), "must be an object");
        const auto uri = buffer.find("uri");
        if (uri == buffer.end())
            continue;
        if (!uri->is_string())
            fail(file, indexed("buffers", i) + ".uri", "must be text");
        const std::string text = uri->get<std::string>();
        if (text.compare(0, 5, "data:") == 0)
            continue;
        const std::string why = refusedPath(text);
        if (!why.empty())
            fail(file, indexed("buffers", i) + ".uri", "\"" + text + "\" is " + why);
        struct stat info {};
        const std::string path = folder + percentDecoded(text);
        // A uri naming a folder, a missing file or anything else that is not a regular file fails
        // here, before tinygltf sees it.
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            fail(file, indexed("buffers", i) + ".uri", "\"" + text + "\" is not a file beside the scene");
        total += static_cast<std::size_t>(info.st_size);
    }
    return total;
}

// Each node's parent (-1 for a root), after refusing bad child indices, a
// node with two parents, loops and chains deeper than maxDepth.
std::vector<int> parentsOf(const json &doc, const std::string &file, std::size_t maxNodes) {
    // A file without "nodes" has no nodes and no parents.
    const auto nodes = doc.find("nodes");
    if (nodes == doc.end())
        return {};
    if (!nodes->is_array())
        fail(file, "nodes", "must be a list");
    const std::size_t n = nodes->size();
    // The count is checked before any per-node vector is sized.
    if (n > maxNodes)
        fail(file, "nodes", "has " + std::to_string(n) + " nodes; at most " + std::to_string(maxNodes) + " are read");
    std::vector<int> parent(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const json &node = (*nodes)[i];
        if (!node.is_object())
            fail(file, indexed("nodes", i), "must be an object");
        const auto children = node.find("children");
        if (children == node.end())
            continue;
        if (!children->is_array())
            fail(file, indexed("nodes", i) + ".children", "must be a list of node indices");
        for (std::size_t c = 0; c < children->size(); ++c) {
            const json &child = (*children)[c];
            const std::string where = indexed("nodes", i) + ".children[" + std::to_string(c) + "]";
            // Each index is range-checked before it is read as an unsigned number, so -1 or 10 in
            // a file of 10 nodes is refused with the valid range.
            if (!child.is_number_integer() || child.get<std::int64_t>() < 0 || child.get<std::int64_t>() >= std::int64_t(n))
                fail(file, where, "must be the index of a node (0 to " + std::to_string(n == 0 ? 0 : n - 1) + ")");
            const std::size_t k = child.get<std::size_t>();
            if (k == i)
                fail(file, where, "a node cannot be its own child");
            // This also catches a child listed twice under the same parent, since its parent is
            // set the first time.
            if (parent[k] >= 0)
                fail(file, where, "node " + std::to_string(k) + " is a child of node " + std::to_string(parent[k]) +
                                      " already; a node has one parent");
            parent[k] = static_cast<int>(i);
        }
    }
    // Depths (parents above) by walking up until a node whose depth is
    // known; a walk that meets itself is a loop.
    std::vector<int> depth(n, -1);
    // onWalk marks nodes on the current walk up; each node gets its depth once, so the whole pass
    // is linear in the number of nodes.
    std::vector<char> onWalk(n, 0);
    std::vector<std::size_t> walk;
    // For 0 → 1 → 2 (0 the parent of 1, 1 of 2): node 0 is a root and gets depth 0, node 1 stops
    // at 0 and gets 1, node 2 stops at 1 and gets 2.
    for (std::size_t i = 0; i < n; ++i) {
        if (depth[i] >= 0)
            continue;
        walk.clear();
        std::size_t at = i;
        int d = -1;
        for (;;) {
            if (depth[at] >= 0) {
                d = depth[at];
                break;
            }
            // Meeting a node of this same walk again is a loop: with 0 the parent of 1 and 1 the
            // parent of 0, the walk from 0 comes back to 0.
            if (onWalk[at])
                fail(file, indexed("nodes", at) + ".children",
                     "the nodes' children make a loop through node " + std::to_string(at));
            onWalk[at] = 1;
            walk.push_back(at);
            if (parent[at] < 0)
                break;
            at = static_cast<std::size_t>(parent[at]);
        }
        // Depths are handed out from the top of the walk down, one more than the node it stopped
        // at, and the marks are cleared for the next walk.
        for (auto w = walk.rbegin(); w != walk.rend(); ++w) {
            depth[*w] = ++d;
            onWalk[*w] = 0;
            if (d > maxDepth)
                fail(file, indexed("nodes", *w), "has more than " + std::to_string(maxDepth) +
                                                      " parents above it; the hierarchy may be at most that deep");
        }
    }
    return parent;
}

// ---- accessors ------------------------------------------------------------

std::size_t componentSize(int type) {
    // UNSIGNED_INT and any unknown type give 0, which readAccessor refuses.
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// The values of an accessor of `components` numbers each, as doubles
// (normalised integers mapped as glTF says).
std::vector<double> readAccessor(const tinygltf::Model &m, int index, int type, int components, bool integersAllowed,
                                 const std::string &file, const std::string &from) {
    // The order matters: the type, the component type, sparseness and the count are checked first,
    // then the view against its buffer, then the elements against the view, and only then is a
    // byte read.
    if (index < 0 || std::size_t(index) >= m.accessors.size())
        fail(file, from, "names accessor " + std::to_string(index) + ", which is not in the file");
    const tinygltf::Accessor &a = m.accessors[std::size_t(index)];
    const std::string where = indexed("accessors", std::size_t(index));
    if (a.type != type)
        fail(file, where + ".type", std::string("must be ") +
                                        (components == 1 ? "SCALAR" : components == 3 ? "VEC3" : "VEC4") + " for " + from);
    const std::size_t size = componentSize(a.componentType);
    if (size == 0 || a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        fail(file, where + ".componentType", "is not a component type animation data may have");
    // Integer components are taken only where the caller allows them, and only when normalised;
    // otherwise FLOAT is required.
    if (size != 4 && !(integersAllowed && a.normalized))
        fail(file, where + ".componentType", "must be FLOAT (5126) for " + from);
    if (a.sparse.isSparse)
        fail(file, where + ".sparse", "sparse animation data is not read");
    if (a.count == 0)
        fail(file, where + ".count", "must be at least 1");
    if (a.bufferView < 0 || std::size_t(a.bufferView) >= m.bufferViews.size())
        fail(file, where + ".bufferView", "must name a buffer view of the file");
    const tinygltf::BufferView &v = m.bufferViews[std::size_t(a.bufferView)];
    const std::string viewWhere = indexed("bufferViews", std::size_t(a.bufferView));
    if (v.buffer < 0 || std::size_t(v.buffer) >= m.buffers.size())
        fail(file, viewWhere + ".buffer", "must name a buffer of the file");
    const std::vector<unsigned char> &data = m.buffers[std::size_t(v.buffer)].data;
    // The offset is compared first so that size - offset cannot wrap.
    if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
        fail(file, viewWhere, "bytes " + std::to_string(v.byteOffset) + " + " + std::to_string(v.byteLength) +
                                  " run past the end of buffer " + std::to_string(v.buffer) + " (" +
                                  std::to_string(data.size()) + " bytes)");
    const std::size_t element = size * std::size_t(components);
    const std::size_t stride = v.byteStride ? v.byteStride : element;
    // The stride must hold one element, be at most 252 and keep each component aligned; no stride
    // means packed elements.
    if (stride < element || stride > 252 || stride % size != 0)
        fail(file, viewWhere + ".byteStride", "does not fit the accessor's " + std::to_string(element) + "-byte elements");
    if (a.byteOffset % size != 0)
        fail(file, where + ".byteOffset", "must be a multiple of the component size");
    // The last element's end within the view, by division so that no
    // product can overflow.
    if (a.byteOffset > v.byteLength || element > v.byteLength - a.byteOffset ||
        a.count - 1 > (v.byteLength - a.byteOffset - element) / stride)
        fail(file, where, std::to_string(a.count) + " elements from byte " + std::to_string(a.byteOffset) +
                              " run past the end of buffer view " + std::to_string(a.bufferView) + " (" +
                              std::to_string(v.byteLength) + " bytes)");
    // With the check above, a 100-byte view, offset 4, 12-byte VEC3 floats and stride 16 allow
    // (100 − 4 − 12) / 16 + 1 = 6 elements, the last ending at byte 96.
    std::vector<double> out;
    out.reserve(a.count * std::size_t(components));
    const unsigned char *base = data.data() + v.byteOffset + a.byteOffset;
    for (std::size_t e = 0; e < a.count; ++e) {
        const unsigned char *at = base + e * stride;
        for (int c = 0; c < components; ++c) {
            const unsigned char *p = at + std::size_t(c) * size;
            double value = 0;
            switch (a.componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                // memcpy because the bytes need not be aligned for a float.
                std::memcpy(&f, p, 4);
                value = f;
                break;
            }
            // -128 / 127 is a little below -1, so the value is clamped to -1; 127 gives exactly 1.
            case TINYGLTF_COMPONENT_TYPE_BYTE: value = std::max(static_cast<signed char>(*p) / 127.0, -1.0); break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: value = *p / 255.0; break;
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                std::int16_t s;
                std::memcpy(&s, p, 2);
                // The same clamp as for bytes: -32768 reads as -1.
                value = std::max(s / 32767.0, -1.0);
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                std::uint16_t s;
                std::memcpy(&s, p, 2);
                value = s / 65535.0;
                break;
            }
            default: break;
            }
            // Only a float can be infinite or NaN here; normalised integers always fall within
            // [-1, 1].
            if (!std::isfinite(value))
                fail(file, where, "element " + std::to_string(e) + " is not a finite number");
            out.push_back(value);
        }
    }
    return out;
}

// ---- nodes and animation ---------------------------------------------------

Quaternion quaternionOfMatrix(const double r[3][3]) {
    // The branch is chosen by the trace or the largest diagonal entry, so `s` is never near zero.
    // The identity has trace 3, s = 4 and gives (0, 0, 0, 1).
    const double trace = r[0][0] + r[1][1] + r[2][2];
    Quaternion q;
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 2;
        q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25 * s};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2;
        q = {0.25 * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2;
        q = {(r[0][1] + r[1][0]) / s, 0.25 * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2;
        q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25 * s, (r[1][0] - r[0][1]) / s};
    }
    return q;
}

// A 16-number matrix takes precedence over translation, rotation and scale. Otherwise each of
// those is taken only when it has the right count, and the item keeps its own value where one is
// missing.
void placeNode(const tinygltf::Node &node, NodeItem &item, const std::string &file, std::size_t index) {
    const std::string where = indexed("nodes", index);
    auto finite = [&](const std::vector<double> &v, const char *what) {
        for (double x : v)
            if (!std::isfinite(x))
                fail(file, where + "." + what, "holds a number that is not finite");
    };
    finite(node.translation, "translation");
    finite(node.rotation, "rotation");
    finite(node.scale, "scale");
    finite(node.matrix, "matrix");
    if (node.matrix.size() == 16) {
        // Column-major, so the translation is the fourth column, at 12, 13 and 14.
        const std::vector<double> &m = node.matrix; // column-major
        item.position = {m[12], m[13], m[14]};
        double s[3];
        for (int c = 0; c < 3; ++c)
            s[c] = std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] + m[4 * c + 2] * m[4 * c + 2]);
        const double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                           m[8] * (m[1] * m[6] - m[5] * m[2]);
        // A negative determinant means a mirror; it goes into the X scale so that the matrix left
        // after dividing is a rotation.
        if (det < 0)
            s[0] = -s[0];
        item.scale = {s[0], s[1], s[2]};
        double r[3][3];
        for (int c = 0; c < 3; ++c)
            for (int row = 0; row < 3; ++row)
                r[row][c] = s[c] != 0 ? m[4 * c + row] / s[c] : (row == c ? 1.0 : 0.0);
        item.rotation = anglesOf(quaternionOfMatrix(r));
        return;
    }
    if (node.translation.size() == 3)
        item.position = {node.translation[0], node.translation[1], node.translation[2]};
    if (node.rotation.size() == 4)
        item.rotation = anglesOf({node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]});
    if (node.scale.size() == 3)
        item.scale = {node.scale[0], node.scale[1], node.scale[2]};
}

// Brings each angle within half a turn of the one before, so a channel
// interpolated linearly turns the short way.
void unwrap(host::Vec3 &angles, const host::Vec3 &before) {
    // With 3.0 rad before, -3.0 becomes -3.0 + 2π = 3.283, 0.28 rad away instead of 6.0.
    const double turn = 2 * pi;
    for (int i = 0; i < 3; ++i)
        angles[i] -= turn * std::round((angles[i] - before[i]) / turn);
}

struct Sampled {
    std::vector<double> times;
    std::vector<double> values; // `width` each
};

// The sampler's value at t, `width` numbers, as glTF interpolates it.
void valueAt(const std::vector<double> &times, const std::vector<double> &out, int width, const std::string &mode,
             double t, double *into) {
    // upper_bound finds the first time after t. With times {0, 1, 2} and t = 1.5 it gives k = 2,
    // so a = 1, b = 2 and u = 0.5; a t at or past 2 gives k = 3 and the last value.
    const std::size_t n = times.size();
    const bool cubic = mode == "CUBICSPLINE";
    // Element k's value: for a cubic spline, the middle of in-tangent, value, out-tangent.
    auto value = [&](std::size_t k, int c) { return cubic ? out[(3 * k + 1) * std::size_t(width) + std::size_t(c)] : out[k * std::size_t(width) + std::size_t(c)]; };
    std::size_t k = std::size_t(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    if (k == 0 || k >= n) {
        const std::size_t at = k == 0 ? 0 : n - 1;
        for (int c = 0; c < width; ++c)
            into[c] = value(at, c);
        return;
    }
    const std::size_t a = k - 1, b = k;
    // dt > 0 because readChannel refuses times that do not increase.
    const double dt = times[b] - times[a], u = (t - times[a]) / dt;
    if (mode == "STEP") {
        for (int c = 0; c < width; ++c)
            into[c] = value(a, c);
        return;
    }
    if (cubic) {
        const double u2 = u * u, u3 = u2 * u;
        for (int c = 0; c < width; ++c) {
            const double p0 = value(a, c), p1 = value(b, c);
            // glTF's tangents are per second, so they are scaled by the interval for the Hermite
            // basis on u in [0, 1].
            const double m0 = out[(3 * a + 2) * std::size_t(width) + std::size_t(c)] * dt;
            const double m1 = out[(3 * b) * std::size_t(width) + std::size_t(c)] * dt;
            into[c] = (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 + (u3 - u2) * m1;
        }
        return;
    }
    // For LINEAR rotations: slerp, with q1 flipped when the dot product is negative so the turn
    // goes the short way.
    if (width == 4) { // spherical
        Quaternion q0{value(a, 0), value(a, 1), value(a, 2), value(a, 3)}, q1{value(b, 0), value(b, 1), value(b, 2), value(b, 3)};
        double d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
        if (d < 0) {
            for (double &x : q1)
                x = -x;
            d = -d;
        }
        double wa = 1 - u, wb = u;
        // Nearly equal quaternions keep the linear weights, since sin(angle) would be close to
        // zero. The result need not be of unit length; anglesOf normalises it.
        if (d < 0.9999995) {
            const double angle = std::acos(std::min(d, 1.0)), s = std::sin(angle);
            wa = std::sin((1 - u) * angle) / s;
            wb = std::sin(u * angle) / s;
        }
        for (int c = 0; c < 4; ++c)
            into[c] = wa * q0[std::size_t(c)] + wb * q1[std::size_t(c)];
        return;
    }
    // Translation and scale: straight linear interpolation.
    for (int c = 0; c < width; ++c)
        into[c] = value(a, c) * (1 - u) + value(b, c) * u;
}

// The union of the mesh's primitives' POSITION bounds, where each is three
// finite numbers a side with min ≤ max. Only drawn: a wrong box misleads
// the eye, nothing more.
void meshBox(const tinygltf::Model &m, int mesh, NodeItem &item) {
    // A node without a mesh, or with a mesh index out of range, gets no box.
    if (mesh < 0 || std::size_t(mesh) >= m.meshes.size())
        return;
    for (const tinygltf::Primitive &primitive : m.meshes[std::size_t(mesh)].primitives) {
        const auto position = primitive.attributes.find("POSITION");
        if (position == primitive.attributes.end() || position->second < 0 ||
            std::size_t(position->second) >= m.accessors.size())
            continue;
        const tinygltf::Accessor &a = m.accessors[std::size_t(position->second)];
        if (a.minValues.size() != 3 || a.maxValues.size() != 3)
            continue;
        bool usable = true;
        for (std::size_t k = 0; k < 3; ++k)
            usable = usable && std::isfinite(a.minValues[k]) && std::isfinite(a.maxValues[k]) && a.minValues[k] <= a.maxValues[k];
        if (!usable)
            continue;
        for (std::size_t k = 0; k < 3; ++k) {
            // The first usable primitive sets the box; each later one widens it.
            item.meshMin[k] = item.hasMeshBox ? std::min(item.meshMin[k], a.minValues[k]) : a.minValues[k];
            item.meshMax[k] = item.hasMeshBox ? std::max(item.meshMax[k], a.maxValues[k]) : a.maxValues[k];
        }
        item.hasMeshBox = true;
    }
}

// One Reader per read: it holds the file name for messages, the limits, and the resampled-key
// count shared by all channels of the file.
class Reader {
public:
    Reader(const std::string &file, const ReadOptions &options) : file_(file), options_(options) {}

    SceneItems read(const std::string &bytes, const std::string &folder) {
        // A file that starts with the GLB magic is read as GLB, anything else as JSON text.
        const bool binary = bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0;
        if (bytes.size() > options_.maxSceneBytes)
            fail(file_, "", "the scene is too large: " + std::to_string(bytes.size()) + " bytes (at most " +
                                std::to_string(options_.maxSceneBytes) + " with its buffers)");
        const std::string jsonText = binary ? glbJson(bytes, file_) : bytes;
        // Nesting is checked before json::parse descends into the text; offsets in a GLB count
        // from the start of the file, 20 bytes before the JSON.
        checkNesting(jsonText, file_, binary ? 20 : 0);
        json doc;
        try {
            doc = json::parse(jsonText);
        } catch (const json::parse_error &e) {
            // The parser's byte is counted within the JSON text, so 20 is added for a GLB.
            fail(file_, "byte " + std::to_string(e.byte + (binary ? 20 : 0)), "not JSON (" + std::string(e.what()) + ")");
        } catch (const json::exception &e) {
            fail(file_, "", "not JSON that can be read (" + std::string(e.what()) + ")");
        }
        if (!doc.is_object())
            fail(file_, "", "a glTF file is a JSON object");
        // "" becomes "./" and "scenes" becomes "scenes/", the trailing-slash form that FileAccess
        // and fileExists compare against.
        const std::string dir = folder.empty() ? "./" : folder.back() == '/' ? folder : folder + "/";
        const std::size_t external = externalBytes(doc, file_, dir);
        // bytes.size() was checked against the limit above, so this subtraction cannot wrap.
        if (external > options_.maxSceneBytes - bytes.size())
            fail(file_, "buffers", "the scene is too large: " + std::to_string(bytes.size() + external) +
                                       " bytes with its buffers (at most " + std::to_string(options_.maxSceneBytes) + ")");
        // Parents are worked out here, before tinygltf, so that loops and deep chains are refused
        // before any parser follows them.
        const std::vector<int> parents = parentsOf(doc, file_, options_.maxNodes);
        const std::vector<std::string> imageUris = imageUrisOf(doc);
        // The parsed JSON is dropped before tinygltf parses the same text a second time.
        doc = json();

        auto kept = std::make_shared<Kept>();
        tinygltf::TinyGLTF loader;
        // The buffers' budget is whatever the scene's own bytes left over.
        FileAccess access{dir, file_, options_.maxSceneBytes - bytes.size(), {}};
        loader.SetFsCallbacks({&fileExists, &expandPath, &readBuffer, &writeRefused, &access});
        loader.SetImageLoader(&keepImage, nullptr);
        std::string err, warn;
        bool ok = false;
        try {
            ok = binary ? loader.LoadBinaryFromMemory(&kept->model, &err, &warn,
                                                      reinterpret_cast<const unsigned char *>(bytes.data()),
                                                      static_cast<unsigned>(bytes.size()), dir)
                        : loader.LoadASCIIFromString(&kept->model, &err, &warn, bytes.data(),
                                                     static_cast<unsigned>(bytes.size()), dir);
        } catch (const FileError &) {
            // A FileError from the callbacks passes as it is; any other exception becomes a "not a
            // glTF 2.0 scene" message.
            throw;
        } catch (const std::exception &e) {
            fail(file_, "", std::string("not a glTF 2.0 scene (") + e.what() + ")");
        }
        // A refusal from readBuffer is reported in place of tinygltf's own error text.
        if (!ok && !access.refusal.empty())
            throw FileError(access.refusal);
        if (!ok) {
            // Trailing newlines and spaces are cut and inner newlines become ';', so the message
            // stays on one line.
            while (!err.empty() && (err.back() == '\n' || err.back() == ' '))
                err.pop_back();
            std::replace(err.begin(), err.end(), '\n', ';');
            fail(file_, "", err.empty() ? "not a glTF 2.0 scene" : err);
        }
        keepImageUris(imageUris, kept->model);
        return build(parents, kept);
    }

private:
    // Each image's uri as the file gives it ("" for none), from the JSON
    // already parsed.
    static std::vector<std::string> imageUrisOf(const json &doc) {
        // One entry per image, "" where there is no text uri, so that positions match
        // model.images.
        std::vector<std::string> uris;
        const auto images = doc.find("images");
        if (images == doc.end() || !images->is_array())
            return uris;
        for (const json &image : *images) {
            const auto uri = image.is_object() ? image.find("uri") : image.end();
            uris.push_back(image.is_object() && uri != image.end() && uri->is_string() ? uri->get<std::string>() : "");
        }
        return uris;
    }

    // Data-URI images are decoded by the parser and not kept; put their
    // text back so the way out writes them as they came.
    static void keepImageUris(const std::vector<std::string> &uris, tinygltf::Model &model) {
        for (std::size_t i = 0; i < uris.size() && i < model.images.size(); ++i)
            if (!uris[i].empty())
                model.images[i].uri = uris[i];
    }

    // Every node becomes an item with a unique name. With nodes "a", "a", "" and "a.2": the first
    // keeps "a", the second skips "a" and "a.2" (a later node's name) and gets "a.3", the third
    // gets "node2", the fourth keeps "a.2".
    SceneItems build(const std::vector<int> &parents, std::shared_ptr<Kept> kept) {
        const tinygltf::Model &m = kept->model;
        SceneItems scene;
        scene.items.resize(m.nodes.size());
        std::unordered_set<std::string> used;
        std::size_t named = 0;
        for (std::size_t i = 0; i < m.nodes.size(); ++i)
            used.insert(m.nodes[i].name);
        std::unordered_set<std::string> taken;
        // The next suffix to try for each name made unique: the ones below
        // it are taken already, so each is tried once over the file.
        std::unordered_map<std::string, int> nextSuffix;
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            NodeItem &item = scene.items[i];
            item.node = static_cast<int>(i);
            // parentsOf saw the same node list, so the guard only matters if the counts ever
            // differ.
            item.parent = i < parents.size() ? parents[i] : -1;
            const std::string &original = m.nodes[i].name;
            std::string name = original;
            if (name.empty() || taken.count(name)) {
                const std::string stem = original.empty() ? "node" + std::to_string(i) : original;
                name = stem;
                int &k = nextSuffix.emplace(stem, 2).first->second;
                // A made-up name must not be taken already, nor be a name some node has in the
                // file, so no node's own name is ever taken from it.
                while (taken.count(name) || (name != original && used.count(name)))
                    name = stem + "." + std::to_string(k++);
                ++named;
            }
            taken.insert(name);
            item.name = name;
            kept->nodeOfItem[name] = static_cast<int>(i);
            placeNode(m.nodes[i], item, file_, i);
            // Placing and boxing come after naming, so a failure message names the node by its
            // index, not by its new name.
            meshBox(m, m.nodes[i].mesh, item);
        }
        if (named)
            scene.notes.push_back(std::to_string(named) + (named == 1 ? " node had" : " nodes had") +
                                  " no name or the name of an earlier node, and got one made unique (nodeN, NAME.N)");
        // Animations are read after every item exists, since a channel may target any node.
        readAnimations(m, scene);
        scene.kept = std::move(kept);
        return scene;
    }

    void readAnimations(const tinygltf::Model &m, SceneItems &scene) {
        std::size_t resampled = 0, replaced = 0;
        // Pairs of node and property already animated, to count the channels that replace earlier
        // ones.
        std::set<std::pair<int, std::string>> seen;
        for (std::size_t a = 0; a < m.animations.size(); ++a) {
            const tinygltf::Animation &animation = m.animations[a];
            for (std::size_t c = 0; c < animation.channels.size(); ++c) {
                const tinygltf::AnimationChannel &channel = animation.channels[c];
                const std::string where = indexed("animations", a) + ".channels[" + std::to_string(c) + "]";
                const std::string &path = channel.target_path;
                // Only the three paths the host has channels for are read.
                if (path != "translation" && path != "rotation" && path != "scale")
                    continue; // morph weights and extensions' targets stay in the file
                if (channel.target_node < 0 || std::size_t(channel.target_node) >= m.nodes.size())
                    fail(file_, where + ".target.node", "must name a node of the file");
                if (channel.sampler < 0 || std::size_t(channel.sampler) >= animation.samplers.size())
                    fail(file_, where + ".sampler", "must name a sampler of the animation");
                if (!seen.insert({channel.target_node, path}).second)
                    ++replaced;
                const std::string samplerWhere = indexed("animations", a) + ".samplers[" + std::to_string(channel.sampler) + "]";
                const tinygltf::AnimationSampler &sampler = animation.samplers[std::size_t(channel.sampler)];
                // The keys go onto the target node's item, by the same index as its node.
                if (readChannel(m, sampler, samplerWhere, path, scene.items[std::size_t(channel.target_node)]))
                    ++resampled;
            }
        }
        if (resampled)
            scene.notes.push_back(std::to_string(resampled) + (resampled == 1 ? " animation channel" : " animation channels") +
                                  " the host's linear keys cannot hold exactly (STEP, CUBICSPLINE or a turn about more "
                                  "than one axis at once) became keys at 30 frames per second");
        if (replaced)
            scene.notes.push_back(std::to_string(replaced) +
                                  " animation channels animated a node's property an earlier channel animated too; the later one's keys are kept");
    }

    // Keys for one sampler; true when it was resampled.
    bool readChannel(const tinygltf::Model &m, const tinygltf::AnimationSampler &sampler, const std::string &where,
                     const std::string &path, NodeItem &item) {
        // The mode is checked first, since valueAt only knows these three.
        const std::string &mode = sampler.interpolation;
        if (mode != "LINEAR" && mode != "STEP" && mode != "CUBICSPLINE")
            fail(file_, where + ".interpolation", "\"" + mode + "\" is not LINEAR, STEP or CUBICSPLINE");
        const std::vector<double> times =
            readAccessor(m, sampler.input, TINYGLTF_TYPE_SCALAR, 1, false, file_, where + ".input");
        // Written with !(>) so that a NaN time also fails.
        for (std::size_t i = 1; i < times.size(); ++i)
            if (!(times[i] > times[i - 1]))
                fail(file_, indexed("accessors", std::size_t(sampler.input)),
                     "times must increase, but element " + std::to_string(i) + " does not");
        const bool rotation = path == "rotation";
        const int width = rotation ? 4 : 3;
        // Integers are allowed only for rotations, which glTF lets be normalised; translation and
        // scale must be FLOAT.
        const std::vector<double> out = readAccessor(m, sampler.output, rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3,
                                                     width, rotation, file_, where + ".output");
        const std::size_t per = mode == "CUBICSPLINE" ? 3 : 1;
        // For 4 times a CUBICSPLINE rotation needs 4 · 3 · 4 = 48 numbers, a count of 12.
        if (out.size() != times.size() * per * std::size_t(width))
            fail(file_, indexed("accessors", std::size_t(sampler.output)) + ".count",
                 "must be " + std::to_string(times.size() * per) + " for " + std::to_string(times.size()) + " times (" + mode + ")");

        const char *names[3];
        if (path == "translation")
            names[0] = "Position.X", names[1] = "Position.Y", names[2] = "Position.Z";
        else if (rotation)
            names[0] = "Rotation.H", names[1] = "Rotation.P", names[2] = "Rotation.B";
        else
            names[0] = "Scale.X", names[1] = "Scale.Y", names[2] = "Scale.Z";
        // A later channel on the same property replaces an earlier one's keys.
        item.keys.erase(std::remove_if(item.keys.begin(), item.keys.end(),
                                       [&](const ChannelKeys &k) { return k.channel == names[0] || k.channel == names[1] || k.channel == names[2]; }),
                        item.keys.end());

        std::vector<double> at; // the key times
        std::vector<double> values; // 3 a key
        bool resampled = false;
        // LINEAR translation and scale are kept key for key, as the host's linear keys hold them
        // exactly.
        if (mode == "LINEAR" && !rotation) {
            at = times;
            values = out;
        } else if (mode == "LINEAR" && rotation && singleAxisTurns(times, out, at, values)) {
        } else {
            resampled = true;
            at.clear();
            values.clear();
            const double first = times.front(), last = times.back();
            // From 0 s to 1.05 s: floor(31.5) = 31 frames, 32 samples at k/30 up to 1.0333 s, and
            // a last key at 1.05 s, 33 in all.
            const double frames = std::floor((last - first) * framesPerSecond);
            // frames + 2 is the most keys this channel adds; resampledKeys_ never exceeds the
            // limit, so the subtraction cannot wrap. The limit covers all channels of the file
            // together.
            if (frames + 2 > double(options_.maxResampledKeys - resampledKeys_))
                fail(file_, where, "resampling at 30 frames per second from " + std::to_string(first) + " s to " +
                                       std::to_string(last) + " s would make more than " + std::to_string(options_.maxResampledKeys) + " keys");
            const std::size_t count = std::size_t(frames) + 1;
            resampledKeys_ += count + 1;
            host::Vec3 before{};
            for (std::size_t k = 0; k <= count; ++k) {
                double t = k < count ? first + double(k) / framesPerSecond : last;
                // When the last frame falls on the last time, as for 0 to 1 s, no second key is
                // made at that time. A single-time sampler gives one key.
                if (k == count && !at.empty() && at.back() >= last)
                    break;
                double v[4];
                valueAt(times, out, width, mode, t, v);
                at.push_back(t);
                if (rotation) {
                    host::Vec3 hpb = anglesOf({v[0], v[1], v[2], v[3]});
                    // Unwrapping against the previous sample keeps each angle's keys within half a
                    // turn of each other.
                    if (k > 0)
                        unwrap(hpb, before);
                    before = hpb;
                    values.insert(values.end(), hpb.begin(), hpb.end());
                } else {
                    values.insert(values.end(), v, v + 3);
                }
            }
        }
        // `values` holds three numbers per key; each becomes its own channel of keys at the same
        // times.
        for (int c = 0; c < 3; ++c) {
            ChannelKeys keys{names[c], {}};
            keys.keys.reserve(at.size());
            for (std::size_t k = 0; k < at.size(); ++k)
                keys.keys.push_back({at[k], values[k * 3 + std::size_t(c)]});
            item.keys.push_back(std::move(keys));
        }
        return resampled;
    }

    // A LINEAR rotation whose neighbouring keys differ in one angle only
    // turns about a fixed axis at a steady rate between them, as the
    // host's linear channels do: its keys are kept as they are.
    static bool singleAxisTurns(const std::vector<double> &times, const std::vector<double> &out, std::vector<double> &at,
                                std::vector<double> &values) {
        // `at` is set only when the keys are accepted; on false, the caller clears the values it
        // left behind.
        values.clear();
        host::Vec3 before{};
        for (std::size_t k = 0; k < times.size(); ++k) {
            host::Vec3 hpb = anglesOf({out[4 * k], out[4 * k + 1], out[4 * k + 2], out[4 * k + 3]});
            if (k > 0) {
                unwrap(hpb, before);
                int changed = 0;
                for (int i = 0; i < 3; ++i)
                    if (std::fabs(hpb[i] - before[i]) > 1e-6) {
                        ++changed;
                        if (std::fabs(hpb[i] - before[i]) >= pi - 1e-6)
                            return false;
                    }
                if (changed > 1)
                    return false;
            }
            before = hpb;
            values.insert(values.end(), hpb.begin(), hpb.end());
        }
        at = times;
        return true;
    }

    std::string file_;
    ReadOptions options_;
    // Counts count + 1 for each resampled channel, even when its last key was not made, so the
    // limit holds for the whole file.
    std::size_t resampledKeys_ = 0;
};

// ---- writing ---------------------------------------------------------------

const host::Channel *channelOf(const host::Item &item, const char *name) { return item.channel(name); }

// A channel's default value, or `otherwise` when the item has no channel of that name.
double restValue(const host::Item &item, const char *name, double otherwise) {
    const host::Channel *c = channelOf(item, name);
    return c ? c->envelope.defaultValue() : otherwise;
}

double valueOf(const host::Item &item, const char *name, double t, double otherwise) {
    const host::Channel *c = channelOf(item, name);
    return c ? c->envelope.valueAt(t) : otherwise;
}

// The times of any key on the three channels, as float times that increase
// and are not negative (glTF's animation times).
std::vector<float> keyTimes(const host::Item &item, const char *const names[3]) {
    // Negative and non-finite times are dropped, since glTF's times cannot be negative.
    std::vector<double> all;
    for (int c = 0; c < 3; ++c)
        if (const host::Channel *channel = channelOf(item, names[c]))
            for (const host::Key &key : channel->envelope.keys())
                if (key.time >= 0 && std::isfinite(key.time))
                    all.push_back(key.time);
    std::sort(all.begin(), all.end());
    std::vector<float> out;
    for (double t : all) {
        const float f = static_cast<float>(t);
        // Times that become the same float are kept once: 1.0 and 1.00000001 give one key at 1.0f.
        if (out.empty() || f > out.back())
            out.push_back(f);
    }
    return out;
}

// Appends new data to buffer 0, making it first if the model has no buffer.
class Appender {
public:
    Appender(tinygltf::Model &model) : model_(model) {
        if (model_.buffers.empty())
            model_.buffers.emplace_back();
        // Padding to a multiple of 4 keeps each float view that follows on a 4-byte boundary.
        while (model_.buffers[0].data.size() % 4)
            model_.buffers[0].data.push_back(0);
    }

    // An accessor of floats, `width` each, with min and max when asked.
    int floats(const std::vector<float> &values, int width, bool bounds) {
        // Each call adds one buffer view and one accessor over bytes appended to the end of buffer
        // 0, so earlier views keep their offsets.
        std::vector<unsigned char> &data = model_.buffers[0].data;
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = data.size();
        view.byteLength = values.size() * 4;
        const auto *bytes = reinterpret_cast<const unsigned char *>(values.data());
        data.insert(data.end(), bytes, bytes + values.size() * 4);
        model_.bufferViews.push_back(view);
        tinygltf::Accessor accessor;
        accessor.bufferView = int(model_.bufferViews.size() - 1);
        accessor.byteOffset = 0;
        accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        // `values` must hold a whole number of elements of `width` numbers.
        accessor.count = values.size() / std::size_t(width);
        accessor.type = width == 1 ? TINYGLTF_TYPE_SCALAR : width == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC4;
        // Bounds are asked for the key times, which are written with their min and max.
        if (bounds) {
            accessor.minValues.assign(std::size_t(width), std::numeric_limits<double>::infinity());
            accessor.maxValues.assign(std::size_t(width), -std::numeric_limits<double>::infinity());
            for (std::size_t i = 0; i < values.size(); ++i) {
                double &lo = accessor.minValues[i % std::size_t(width)], &hi = accessor.maxValues[i % std::size_t(width)];
                lo = std::min(lo, double(values[i]));
                hi = std::max(hi, double(values[i]));
            }
        }
        model_.accessors.push_back(accessor);
        return int(model_.accessors.size() - 1);
    }

private:
    tinygltf::Model &model_;
};

// Non-finite values become 0 and the rest are clamped to ±3e38, inside float's range, so the float
// cast never overflows.
float finiteFloat(double v) {
    if (!std::isfinite(v))
        return 0.0f;
    return static_cast<float>(std::max(-3.0e38, std::min(3.0e38, v)));
}

// tinygltf writes an object with nothing to say (a scene without nodes, a
// sampler of defaults) as null, which glTF refuses: it becomes {} again.
std::string withEmptyObjects(const std::string &written, bool binary) {
    // Only null elements of top-level lists are replaced, as in "scenes" and "samplers".
    const std::size_t jsonAt = binary ? 20 : 0;
    // For a GLB the JSON chunk's length is read from the bytes tinygltf wrote.
    const std::size_t jsonLength = binary ? le32(written, 12) : written.size();
    json doc;
    try {
        doc = json::parse(written.substr(jsonAt, jsonLength));
    } catch (const json::exception &) {
        throw std::runtime_error("the scene cannot be written as glTF");
    }
    if (!doc.is_object())
        throw std::runtime_error("the scene cannot be written as glTF");
    bool changed = false;
    for (auto &[key, value] : doc.items())
        if (value.is_array())
            for (json &element : value)
                if (element.is_null()) {
                    element = json::object();
                    changed = true;
                }
    // When nothing was null, the bytes go out exactly as tinygltf wrote them.
    if (!changed)
        return written;
    // Compact for a GLB, indented by 2 for a text file.
    std::string text = doc.dump(binary ? -1 : 2);
    if (!binary)
        return text;
    // GLB chunks are padded with spaces to a multiple of 4: 101 bytes of JSON become 104.
    while (text.size() % 4)
        text += ' ';
    const std::string rest = written.substr(jsonAt + jsonLength);
    const auto le = [](std::size_t v) {
        const auto n = static_cast<std::uint32_t>(v);
        return std::string{char(n & 255), char((n >> 8) & 255), char((n >> 16) & 255), char(n >> 24)};
    };
    // The header gets a new total length, 20 + JSON + the rest, with the chunks after the JSON
    // kept byte for byte.
    return "glTF" + le(2) + le(20 + text.size() + rest.size()) + le(text.size()) + "JSON" + text + rest;
}

} // namespace

// `folder` is where the buffers are looked for; `name` is only used in messages.
SceneItems readSceneBytes(const std::string &bytes, const std::string &name, const std::string &folder,
                          const ReadOptions &options) {
    return Reader(name, options).read(bytes, folder);
}

SceneItems readScene(const std::string &path, const ReadOptions &options) {
    const std::string bytes = readWhole(path, options.maxSceneBytes, path);
    const std::size_t slash = path.find_last_of('/');
    // "dir/a.gltf" gives "dir/"; a bare "a.gltf" gives ".", which read turns into "./".
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return readSceneBytes(bytes, path, folder, options);
}

// Starts from a copy of the kept model, so meshes, materials and other data go back out; the
// animations are dropped and made again from the items' keys.
std::string writeScene(const host::Scene &scene, const Kept *kept, bool binary) {
    tinygltf::Model model;
    if (kept) {
        model = kept->model;
    } else {
        model.asset.version = "2.0";
    }
    // Set on every write, whether or not the model came from a file.
    model.asset.generator = "Kelzu toolhost";
    model.animations.clear();

    // Every item a node: its own from the file, or a new one.
    std::unordered_map<const host::Item *, int> nodeOf;
    std::vector<const host::Item *> items;
    for (const host::Item &item : scene.items()) {
        int node = -1;
        if (kept) {
            const auto found = kept->nodeOfItem.find(item.name);
            // The index is checked, so a map that does not fit the model gives the item a new node
            // instead.
            if (found != kept->nodeOfItem.end() && std::size_t(found->second) < model.nodes.size())
                node = found->second;
        }
        if (node < 0) {
            model.nodes.emplace_back();
            model.nodes.back().name = item.name;
            node = int(model.nodes.size() - 1);
        }
        nodeOf[&item] = node;
        items.push_back(&item);
    }
    // Sized after the new nodes were added, so it covers them all.
    std::vector<bool> hasParent(model.nodes.size(), false);
    // Only the items' nodes lose their children, to be rebuilt from the items' parents; nodes of
    // the file with no item keep theirs.
    for (const host::Item *item : items)
        model.nodes[std::size_t(nodeOf[item])].children.clear();
    for (const host::Item *item : items) {
        tinygltf::Node &node = model.nodes[std::size_t(nodeOf[item])];
        node.name = item->name; // unique, as the items' names are
        node.matrix.clear();
        // Nodes get rest values, not values at a time: channels that are absent give 0 for place
        // and turn and 1 for scale.
        node.translation = {restValue(*item, "Position.X", 0), restValue(*item, "Position.Y", 0), restValue(*item, "Position.Z", 0)};
        const Quaternion q = quaternionOf({restValue(*item, "Rotation.H", 0), restValue(*item, "Rotation.P", 0), restValue(*item, "Rotation.B", 0)});
        node.rotation = {q[0], q[1], q[2], q[3]};
        node.scale = {restValue(*item, "Scale.X", 1), restValue(*item, "Scale.Y", 1), restValue(*item, "Scale.Z", 1)};
        // A parent that is not an item of this scene leaves the node without one.
        if (item->parent) {
            const auto parent = nodeOf.find(item->parent);
            if (parent != nodeOf.end()) {
                model.nodes[std::size_t(parent->second)].children.push_back(nodeOf[item]);
                hasParent[std::size_t(nodeOf[item])] = true;
            }
        }
    }
    // Children kept by nodes outside the scene's items count as having a parent too.
    for (const tinygltf::Node &node : model.nodes)
        for (int child : node.children)
            if (child >= 0 && std::size_t(child) < hasParent.size())
                hasParent[std::size_t(child)] = true;
    // New nodes without a parent join the shown scene.
    // A file without scenes gets one of every root node.
    const bool madeScene = model.scenes.empty() && !model.nodes.empty();
    if (madeScene) {
        model.scenes.emplace_back();
        model.defaultScene = 0;
    }
    // The default scene if valid, else the first.
    const std::size_t shown = model.defaultScene >= 0 && std::size_t(model.defaultScene) < model.scenes.size() ? std::size_t(model.defaultScene) : 0;
    std::unordered_set<int> inScene;
    for (const tinygltf::Scene &s : model.scenes)
        inScene.insert(s.nodes.begin(), s.nodes.end());
    // Parentless nodes outside every scene join the shown one when the scene was just made, when
    // there is no kept model, or when the node is new; the file's own loose roots stay out.
    for (std::size_t n = 0; n < model.nodes.size(); ++n)
        if (!hasParent[n] && !inScene.count(int(n)) && (madeScene || !kept || n >= kept->model.nodes.size()))
            model.scenes[shown].nodes.push_back(int(n));
    // A node that was a root may have been given a parent: scenes list roots.
    for (tinygltf::Scene &s : model.scenes)
        s.nodes.erase(std::remove_if(s.nodes.begin(), s.nodes.end(), [&](int n) { return n >= 0 && std::size_t(n) < hasParent.size() && hasParent[std::size_t(n)]; }),
                      s.nodes.end());

    // All keys go into one animation; it is added only when some item has keys.
    tinygltf::Animation animation;
    animation.name = "keys";
    Appender append(model);
    static const char *const groups[3][3] = {{"Position.X", "Position.Y", "Position.Z"},
                                             {"Rotation.H", "Rotation.P", "Rotation.B"},
                                             {"Scale.X", "Scale.Y", "Scale.Z"}};
    static const char *const paths[3] = {"translation", "rotation", "scale"};
    static const double rest[3] = {0.0, 0.0, 1.0};
    for (const host::Item *item : items) {
        for (int g = 0; g < 3; ++g) {
            const std::vector<float> times = keyTimes(*item, groups[g]);
            if (times.empty())
                continue;
            std::vector<float> values;
            // Each quaternion is flipped to the same side as the one before, so LINEAR
            // interpolation between them turns the short way.
            Quaternion before{0, 0, 0, 1};
            for (float t : times) {
                // Every channel of the group is sampled at every key time of the group, so the
                // three values of a key share one time.
                const host::Vec3 v{valueOf(*item, groups[g][0], t, rest[g]), valueOf(*item, groups[g][1], t, rest[g]),
                                   valueOf(*item, groups[g][2], t, rest[g])};
                if (g == 1) {
                    Quaternion q = quaternionOf(v);
                    if (q[0] * before[0] + q[1] * before[1] + q[2] * before[2] + q[3] * before[3] < 0)
                        for (double &x : q)
                            x = -x;
                    before = q;
                    for (double x : q)
                        values.push_back(finiteFloat(x));
                } else {
                    for (double x : v)
                        values.push_back(finiteFloat(x));
                }
            }
            tinygltf::AnimationSampler sampler;
            // Times are written with bounds and values without.
            sampler.input = append.floats(times, 1, true);
            sampler.output = append.floats(values, g == 1 ? 4 : 3, false);
            sampler.interpolation = "LINEAR";
            animation.samplers.push_back(sampler);
            tinygltf::AnimationChannel channel;
            channel.sampler = int(animation.samplers.size() - 1);
            channel.target_node = nodeOf[item];
            channel.target_path = paths[g];
            animation.channels.push_back(channel);
        }
    }
    if (!animation.channels.empty())
        model.animations.push_back(animation);
    // Removes the buffer the Appender made when nothing was added to it.
    if (model.buffers.size() == 1 && model.buffers[0].data.empty()) {
        model.buffers.clear();
    }
    // No buffer is written as a reference to the file it came from.
    for (tinygltf::Buffer &buffer : model.buffers)
        buffer.uri.clear();

    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    // The third argument asks for indented text, the fourth for a GLB.
    if (!writer.WriteGltfSceneToStream(&model, out, !binary, binary))
        throw std::runtime_error("the scene cannot be written as glTF");
    return withEmptyObjects(out.str(), binary);
}

void writeSceneFile(const host::Scene &scene, const Kept *kept, const std::string &path) {
    // A name ending in ".glb" selects GLB; any other is written as glTF text.
    const bool binary = path.size() >= 4 && path.compare(path.size() - 4, 4, ".glb") == 0;
    const std::string bytes = writeScene(scene, kept, binary);
    // The bytes go to a ".partial" file first and replace `path` only when complete, so a failed
    // write leaves the old file as it was.
    const std::string temporary = path + ".partial";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        // Closed before it is checked: the last bytes are written (or fail
        // to be) only when the stream is flushed.
        file.close();
        if (!file) {
            const std::string why = std::strerror(errno);
            std::remove(temporary.c_str());
            throw std::runtime_error(path + ": cannot write (" + why + ")");
        }
    }
    // On failure the temporary file is removed and `path` keeps its old content.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": cannot put the file in place (" + std::strerror(errno) + ")");
    }
}

} // namespace gltf
