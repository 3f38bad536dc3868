// The profile list decides which file a device loads: any bytes as
// "ProfileList.ini" give a usable list whose files stay inside the folder.
// The same bytes as a file the user imports: refused, or one more profile
// whose file is inside the folder and loads as a profile. The same bytes as
// a file name: only a writer's temporary file names a pid.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_settings.h"
#include "profile/file_helpers.h"
#include "profile/profile_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vextar;
    static const fuzz::ScratchFolder folder;
    static const std::string factory = [] {
        const std::string text = R"({"Device": [{}]})";
        return folder.Write("factory", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }();
    folder.Write(kProfileListFileName, data, size);
    ProfileListFile list(folder.Path(), factory);
    const ProfileListFile::Status status = list.Init();
    if (status == ProfileListFile::Status::Ok || status == ProfileListFile::Status::Created) {
        fuzz::Check(!list.Entries().empty());
        fuzz::Check(list.Selected() >= 0 &&
                    static_cast<std::size_t>(list.Selected()) < list.Entries().size());
    }
    for (const std::string& path : list.ProfilePaths()) {
        fuzz::Check(path.rfind(folder.Path(), 0) == 0);
        fuzz::Check(path.find('/', folder.Path().size()) == std::string::npos);
    }
    folder.Clear("factory");

    // An import into a good list.
    static const fuzz::ScratchFolder outside;
    const std::string imported = outside.Write("in.json", data, size);
    ProfileListFile clean(folder.Path(), factory);
    fuzz::Check(clean.Init() == ProfileListFile::Status::Created);
    const std::size_t before = clean.Entries().size();
    const ProfileChange change = clean.Import(imported);
    if (change.Ok()) {
        fuzz::Check(clean.Entries().size() == before + 1 && change.index == before);
        const std::string path = clean.ProfilePathAt(change.index);
        fuzz::Check(!path.empty() && path.rfind(folder.Path(), 0) == 0);
        fuzz::Check(ReadJsonFile(path).isObject());
    } else {
        fuzz::Check(clean.Entries().size() == before && !change.messageId.empty());
    }
    folder.Clear("factory");

    const std::string_view name(reinterpret_cast<const char*>(data), size);
    if (const std::optional<int> pid = TempFileWriterPid(name)) {
        fuzz::Check(*pid > 0 && name.front() == '.' && name.find(".tmp-") != std::string::npos);
    }
    return 0;
}
