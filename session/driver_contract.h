// The driver contract as data: every entry point a driver may export and the
// part it plays, read from the rows of driver_contract.def, and the one rule
// for where a driver file may be loaded from. Binding, the optional look-ups
// and the selection dialog's probe reach entry points only through this
// file, so each name and function type is written once.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

#include "platform/dynamic_library.h"
#include "velno/driver.h"
#include "velno/telescope.h"

namespace velno {

/// The part an entry point plays; see driver_contract.def.
enum class EntryRole { Dialog, Required, Queried, Optional };

/// The query code of a row that DriverQuery is not asked about.
constexpr int kNotQueried = -1;

/// Every entry point, named as the driver exports it, in row order.
enum class EntryPoint {
#define VELNO_ENTRY_POINT(Name, Role, QueryCode, CapabilityField, CanMember) Name,
#include "session/driver_contract.def"
};

struct EntryPointRow {
    EntryPoint id;
    const char* name;
    EntryRole role;
    int queryCode;
    int CTelescope::*capability;
};

/// The contract's rows, in the order of driver_contract.def.
inline constexpr EntryPointRow kDriverContract[] = {
#define VELNO_ENTRY_POINT(Name, Role, QueryCode, CapabilityField, CanMember) \
    {EntryPoint::Name, #Name, EntryRole::Role, QueryCode, CapabilityField},
#include "session/driver_contract.def"
};

constexpr std::size_t kEntryPointCount = std::size(kDriverContract);

constexpr const EntryPointRow& RowOf(EntryPoint id) {
    return kDriverContract[static_cast<std::size_t>(id)];
}

/// The function type of entry point `Id`, from velno/driver.h.
template <EntryPoint Id>
struct EntryPointType;
#define VELNO_ENTRY_POINT(Name, Role, QueryCode, CapabilityField, CanMember) \
    template <>                                                              \
    struct EntryPointType<EntryPoint::Name> {                                \
        using Function = Name##Fn;                                           \
    };
#include "session/driver_contract.def"

template <EntryPoint Id>
using EntryFunction = typename EntryPointType<Id>::Function;

/// Entry point `Id` as `driver` itself exports it, or nullptr.
template <EntryPoint Id>
EntryFunction<Id> FindEntryPoint(const platform::DynamicLibrary& driver) {
    return driver.Find<EntryFunction<Id>>(RowOf(Id).name);
}

/// The entry points a session has bound: a slot for every Queried and
/// Optional row, null where nothing is bound.
class BoundEntryPoints {
  public:
    template <EntryPoint Id>
    EntryFunction<Id> Get() const {
        static_assert(RowOf(Id).role == EntryRole::Queried || RowOf(Id).role == EntryRole::Optional,
                      "a session keeps only the entry points it binds");
        return reinterpret_cast<EntryFunction<Id>>(slots_[static_cast<std::size_t>(Id)]);
    }

    void Set(EntryPoint id, void* address) { slots_[static_cast<std::size_t>(id)] = address; }

  private:
    std::array<void*, kEntryPointCount> slots_{};
};

/// DriverFolder: the folder of the host's executable with "drivers" and the
/// OS's folder separator appended; on Linux, when the host has no such
/// folder, the installed drivers folder (platform/driver_folder.h), which is
/// also the only one when the host's executable path is unknown; empty when
/// there is none (no folder relative to the working one is ever used). The
/// session's binding, the dialog's listing and its probe all ask here.
std::string DriverFolder();

/// The longest driver path the library builds, as on the platform it grew up on.
constexpr std::size_t kMaxPathLength = 259;

/// True for a name that can only mean a file inside the driver folder: free
/// of path separators, not "." or "..".
bool IsBareFileName(const std::string& name);

/// Loads `folder` + `fileName`; nullptr when the name is not a bare file
/// name, the folder is unknown (empty), the path is longer than
/// kMaxPathLength or the file does not load,
/// and then `reason`, when given, says which (for a file that does not load,
/// in the operating system's words).
std::unique_ptr<platform::DynamicLibrary> OpenDriverFile(const std::string& folder,
                                                         const std::string& fileName,
                                                         std::string* reason = nullptr);

}  // namespace velno
