// How indi_velno_telescope ends on a signal: a hang-up, SIGTERM or Ctrl-C
// ends it through exit() on libindi's event loop, so that the device's
// destructor stops a moving mount and closes the session, and a write to an
// indiserver that went away fails instead of killing the process (it then
// ends when its standard input does).
#pragma once

namespace velno_indi {

/// Installs the handlers; call once, before libindi's event loop runs. False
/// when the wake-up pipe could not be made (the signals then keep their
/// default effect).
bool EndCleanlyOnSignals();

}  // namespace velno_indi
