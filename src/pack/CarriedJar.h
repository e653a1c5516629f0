// The jar a packed program carries after its image: a jar given with --jar,
// or the one INPUT already carries, checked with the launcher's own jar
// reader before a byte of it is placed, and taken as it is: the zip itself,
// its offsets still counted from its own first byte.
#pragma once

#include <optional>
#include <string>

#include "pack/PeImage.h"
#include "pack/ResourceTree.h"

namespace tovik::pack {

class CarriedJar {
public:
    // The zip of the jar file `path`. Refused, with a LauncherError of one
    // line, when the file cannot be read, is empty, is no zip, has no
    // central directory or an entry whose data lies outside the zip, is a
    // ZIP64 archive or is larger than 2 GB.
    static std::string fromFile(const std::wstring& path);
    // The jar that `program` (read from `path`) carries by the record in
    // its resources `tree`; nothing when it carries none. A record that
    // cannot be read or a jar that no longer passes the checks is refused,
    // naming --jar and --no-jar.
    static std::optional<std::string> ofProgram(const PeImage& program, const ResourceTree& tree,
                                                const std::wstring& path);
};

}  // namespace tovik::pack
