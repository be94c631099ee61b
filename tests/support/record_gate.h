// Test support for record files whose writes must fail: the file a write checks before it touches
// anything. A folder put there makes the write fail and leaves the record as it was.
#pragma once

#include <cstdint>
#include <string>

#include "file.h"
#include "fsshim.h"

// The host path of the file a write of record file (id, number) checks first: a two-copy file's
// selector, the numbered file (a plan file) or the single file, named as the drive shim names it
// (the "COM" rule included). The record layer must have registered the file (FileSystemInit).
inline std::string recordWriteGate(int32_t id, int32_t number)
{
    const RecordFile f = FileRecordEntry(id);
    if (!f.base || !f.extension) return {};
    const std::string numbered = !f.twoCopies && f.count > 0 ? std::to_string(number) : std::string();
    return fsHostPath((std::string(f.base) + numbered + "." + f.extension).c_str());
}
