#pragma once

#include <QString>
#include <QtGlobal>

// What tells one version of a file from another without reading it: which file the name
// points to, its size and when its content and its entry last changed, to the nanosecond. A
// file replaced by a rename or rewritten within the same second still differs.
struct FileIdentity {
    bool exists = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 changedNs = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity& o) const {
        return exists == o.exists && inode == o.inode && size == o.size &&
               changedNs == o.changedNs && modifiedNs == o.modifiedNs;
    }
};

// The identity of the file at `path` now; `exists` is false when it cannot be read.
[[nodiscard]] FileIdentity fileIdentity(const QString& path);
