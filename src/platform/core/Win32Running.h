// A Velvane program at work, as the installer sees it: each program holds a
// named mutex while it runs, and the installer and the uninstaller refuse to
// replace or remove the programs while one is there
// (packaging/windows/velvane.nsi checks the same name).
#pragma once

inline constexpr const wchar_t* kRunningMutexName = L"Local\\Velvane.Running";

// Creates the mutex, held until the process ends; nothing when it cannot be.
void MarkVelvaneRunning();
