#pragma once

#include <cstdint>

namespace qor::win {

// Dispatches every message waiting in the calling thread's queue, then returns.
// Sets the application's quit flag when WM_QUIT is taken out of the queue.
void ProcessMessages();

// The UI thread's wait: keeps dispatching messages until at least the given
// time has passed, or until GetTickCount is found below its start value (the
// counter wrapped). Between rounds it sleeps on the message queue, so the CPU
// stays idle while nothing arrives.
void Delay(std::uint32_t milliseconds);

// True once WM_QUIT has been seen by ProcessMessages or the message loop;
// safe to ask from any thread.
bool QuitRequested();
void ResetQuitRequested();

}  // namespace qor::win
