// The data folder of the simulator's programs (see datafolder.h).
#include "datafolder.h"

#include <filesystem>
#include <system_error>

#include "fsshim.h"

std::string defaultDataFolder()
{
    // The program's own file with every link resolved: a link to it elsewhere still finds the
    // folder beside the build's bin/.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (self.parent_path().parent_path() / "sim").string();
}

std::string useDataFolder(const std::string& folder)
{
    std::error_code ec;
    const std::filesystem::path data = std::filesystem::canonical(folder, ec);
    if (ec || !std::filesystem::is_directory(data)) return "cannot use data directory " + folder + ": not a directory";
    fsSetDataDirectory(data.c_str());
    return {};
}
