// The program's built-in resources: every file below the source tree's resources/ folder,
// compiled into the program. A resource is named by its path below that folder, with or
// without its extension, compared without case: "Types", "schemes/QXC1", "icons/flag".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The bytes of the named resource; they stay valid until the program ends. nullopt when
// there is no such resource (an empty file gives an empty span).
std::optional<std::span<const std::uint8_t>> FindResource(std::string_view name);

// The names of all resources, as paths below resources/ with their extensions, in order.
std::vector<std::string> ListResources();

} // namespace platform
