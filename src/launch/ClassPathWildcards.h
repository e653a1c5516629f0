// Class-path entries that end in '*', expanded as `java` expands them: the JVM
// itself takes the asterisk literally.
#pragma once

#include <string>

namespace tovik {

// The path list with every wildcard entry replaced by the jars of its folder:
// an entry "*", or one that ends in a separator and '*', that names no existing
// file. The folder's files whose names end in ".jar" or ".JAR" come in the
// order the folder lists them, each as the folder's text followed by the name;
// a folder without jars leaves nothing. Other entries, empty ones included,
// stay as they are.
std::wstring expandClassPathWildcards(const std::wstring& pathList);

}  // namespace tovik
