#pragma once

namespace qor::server {

// SIGINT, SIGTERM and SIGHUP write their number into a pipe that the main
// thread waits on. A handler rather than a blocked mask: threads the process has
// before main (the sanitizers' own) would otherwise take the signal with its
// default action. Called once per process.
void CatchSignals();
// The next of those signals to arrive.
int WaitForSignal();

}  // namespace qor::server
