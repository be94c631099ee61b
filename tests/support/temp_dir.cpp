/*
 * Makes a uniquely named directory, hands it to the drive shim until the destructor withdraws and
 * deletes it, and lets a test reach its files through the host's file system directly rather than
 * through the shim.
 */
#include "temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>

#include "fsshim.h"

namespace fs = std::filesystem;

TempDataDir::TempDataDir()
{
    std::string pattern = (fs::temp_directory_path() / "qor-data-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern itself becomes the directory's real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fsSetDataDirectory(path_.c_str());
}

TempDataDir::~TempDataDir()
{
    fsSetDataDirectory(nullptr);
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

bool TempDataDir::exists(const std::string& relative) const { return fs::exists(file(relative)); }

long TempDataDir::size(const std::string& relative) const
{
    std::error_code ec;
    auto n = fs::file_size(file(relative), ec);
    return ec ? -1 : static_cast<long>(n);
}

std::vector<uint8_t> TempDataDir::read(const std::string& relative) const
{
    std::ifstream in(file(relative), std::ios::binary);
    // A missing file reads as empty, like a file of no bytes; exists() tells the two apart.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void TempDataDir::write(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    fs::create_directories(fs::path(file(relative)).parent_path());
    std::ofstream out(file(relative), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TempDataDir::makeDirectory(const std::string& relative) const { fs::create_directories(file(relative)); }
