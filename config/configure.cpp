// CTelescope::Configure (placeholder until the selection dialog lands).
#include "velno/telescope.h"

void CTelescope::Configure() {}
