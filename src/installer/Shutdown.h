#pragma once

// The end of a run, after the message loop: the wizard goes first (its
// destruction may still write to the log and close the settings connection),
// then the settings module, then the wizard unit's folders. Both were made
// with new by the start-up; their globals are null afterwards. The install
// log outlives them all.
void ShutDown();
