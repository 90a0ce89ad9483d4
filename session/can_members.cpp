// One Can... member for every optional entry point, made from the contract's
// rows: 1 while a driver is loaded that exports the function, else 0. The
// capability fields of the object are not involved: the layout of CTelescope
// is fixed, so these answers live in the session record and end with the
// session.
#include "session/driver_contract.h"
#include "session/session_state.h"
#include "velno/telescope.h"

#define VELNO_CAN_MEMBER_Dialog(Name, CanMember)
#define VELNO_CAN_MEMBER_Required(Name, CanMember)
#define VELNO_CAN_MEMBER_Queried(Name, CanMember)
#define VELNO_CAN_MEMBER_Optional(Name, CanMember)                              \
    int CTelescope::CanMember() {                                               \
        return velno::BoundEntry<velno::EntryPoint::Name>() != nullptr ? 1 : 0; \
    }
#define VELNO_ENTRY_POINT(Name, Role, QueryCode, CapabilityField, CanMember) \
    VELNO_CAN_MEMBER_##Role(Name, CanMember)
#include "session/driver_contract.def"
