// The platform layer's and the desktop shell's fixed texts: names of files,
// keys, classes and the captions the program shows, kept in one place.
#pragma once

// ---- Registry store ----
// The sub-folder of the user's settings folder that holds the store.
inline constexpr char kRegistryFolderName[] = "deskplayer";
// One file per root, and the lock file that orders writers.
inline constexpr char kRegistryClassesRootFile[] = "classes-root.txt";
inline constexpr char kRegistryCurrentUserFile[] = "current-user.txt";
inline constexpr char kRegistryLocalMachineFile[] = "local-machine.txt";
inline constexpr char kRegistryLockFile[] = "store.lock";
// The first line of every store file.
inline constexpr char kRegistryFileHeading[] =
    "# deskplayer settings store: key, text and number lines; lines that cannot be read are skipped";
