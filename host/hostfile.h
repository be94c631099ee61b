// The one check of the files the shell reads from the user's folders (the settings file, the bezel
// picture): only a regular file of a bounded size is read. A FIFO under the name would hold its
// open, and the start with it, for good; a device (a link to /dev/zero) would never end; a huge
// file would be read whole into memory before the unit starts.
//
// Threads: any; no state.
#pragma once

#include <QByteArray>
#include <QString>

enum class HostFileVerdict {
    Missing,      // no file under the name (or its folder is missing)
    Usable,       // a regular file within the bound
    NotRegular,   // a FIFO, a device, a folder, ...
    TooLarge,     // a regular file over the bound
    Unreadable,   // there, but it cannot be examined or read
};

// What `path` holds now (following links), for a reader that opens it by name right after; a
// file over `maxBytes` bytes is TooLarge.
HostFileVerdict checkHostFile(const QString& path, qint64 maxBytes);

// Reads the whole of `path` into `bytes` (cleared first) when it is a regular file of at most
// `maxBytes` bytes. The check and the read go through one descriptor, opened without waiting (a
// FIFO's open returns at once) and examined before anything is read, so nothing can change between
// them. Usable when the bytes were read; `bytes` is empty otherwise.
HostFileVerdict readHostFile(const QString& path, qint64 maxBytes, QByteArray* bytes);

// Why a file with that verdict is not used, for a message ("not a regular file", "larger than
// 1048576 bytes"); empty for Missing and Usable.
QString hostFileProblem(HostFileVerdict verdict, qint64 maxBytes);
