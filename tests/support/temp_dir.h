// A temporary data directory for the tests of drive "C:" and the database folder: created empty,
// installed as the data directory of the drive shim while the object lives, removed with
// everything in it at the end. Helpers read and write whole files by their path in the directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& relative) const { return path_ + "/" + relative; }
    bool exists(const std::string& relative) const;
    // Size in bytes, -1 when missing.
    long size(const std::string& relative) const;
    std::vector<uint8_t> read(const std::string& relative) const;
    // Creates the parent directories as needed.
    void write(const std::string& relative, const std::vector<uint8_t>& bytes) const;
    void makeDirectory(const std::string& relative) const;

private:
    std::string path_;
};
