// LoadedDriverExports on POSIX: the process's loaded objects are walked for
// one whose file name is the driver's, and that object's own symbol table is
// asked.
#include <dlfcn.h>
#include <link.h>
#include <strings.h>

#include <string>

#include "driver_exports.h"

namespace velno_alpaca {
namespace {

std::string FileNameOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Search {
    std::string fileName;
    std::string path;  // of the loaded object; empty until found
};

int MatchObject(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') {
        return 0;
    }
    const std::string path = info->dlpi_name;
    if (strcasecmp(FileNameOf(path).c_str(), search->fileName.c_str()) != 0) {
        return 0;
    }
    search->path = path;
    return 1;
}

// Holds an object already loaded; RTLD_NOLOAD never loads one.
class LoadedObject {
  public:
    explicit LoadedObject(const std::string& path)
        : handle_(dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {}
    ~LoadedObject() {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
    }
    LoadedObject(const LoadedObject&) = delete;
    LoadedObject& operator=(const LoadedObject&) = delete;

    // dlsym searches the libraries the object links as well; only a symbol
    // that lies in the object itself counts.
    bool ExportsItself(const char* symbol) const {
        if (handle_ == nullptr) {
            return false;
        }
        void* address = dlsym(handle_, symbol);
        link_map* own = nullptr;
        if (address == nullptr || dlinfo(handle_, RTLD_DI_LINKMAP, &own) != 0) {
            return false;
        }
        Dl_info info{};
        link_map* containing = nullptr;
        if (dladdr1(address, &info, reinterpret_cast<void**>(&containing), RTLD_DL_LINKMAP) == 0) {
            return false;
        }
        return containing == own;
    }

  private:
    void* handle_;
};

}  // namespace

bool LoadedDriverExports(const std::string& driverFile, const char* symbol) {
    Search search{FileNameOf(driverFile), {}};
    if (search.fileName.empty() || dl_iterate_phdr(MatchObject, &search) == 0) {
        return false;
    }
    return LoadedObject(search.path).ExportsItself(symbol);
}

}  // namespace velno_alpaca
