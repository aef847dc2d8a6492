// base64.h: bytes as base64 text and back, for a binary file carried in
// the worker's JSON reply.
#pragma once

#include <optional>
#include <string>

namespace studio {

std::string toBase64(const std::string &bytes);
// The bytes, or nothing when the text is not base64 (padding included).
std::optional<std::string> fromBase64(const std::string &text);

} // namespace studio
