// The files of the shared corpus, for the tests that read every one of them
// when the checkout has the corpus beside it.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace check {

// A file's bytes; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::string content;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return content;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, got);
    std::fclose(f);
    return content;
}

// The paths of a folder's files (not those starting with a dot), sorted; none when it cannot be read.
inline std::vector<std::string> files_in(const std::string& directory) {
    std::vector<std::string> names;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(directory + "/" + entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace check
