// The platform's part of ProcessLife: one lock for the write phases, and the handlers that tell of
// an early end. On Windows a slim reader/writer lock, a console handler and a hidden window
// (process_life_win32.cpp); native builds link a stand-in.
#pragma once

class ProcessLife;

void LockWritePhases();
void UnlockWritePhases();

void ListenForConsoleEvents(ProcessLife& life);
void StopListening();
// Tells the ProcessLife that listens for console events.
void ListenForSessionEnd();
