#pragma once

#include <QLockFile>
#include <QString>

// The single-instance rule: a lock file named after a fixed GUID in the user's runtime folder
// (or a private folder of the user's). The first instance holds it until it exits; a lock left behind by
// a crashed instance is taken over, because its process no longer runs.
class TSingleInstance {
public:
    static constexpr const char* InstanceGuid = "{7C2E4B19-5D3A-4F86-A0B1-93E6D4C8F257}";

    explicit TSingleInstance(const QString& lockFolder = DefaultLockFolder());

    // True when no other instance runs; this object then holds the lock until it is destroyed.
    // A lock that cannot be made at all (unwritable folder) does not keep the program from running.
    bool Acquire();

    QString LockFileName() const { return lock_.fileName(); }

    // The runtime folder when there is one, else a private folder of the user's (TPrivateFolder);
    // empty when neither can be had.
    static QString DefaultLockFolder();
    // The GUID and the user's number: "{...}-<uid>.lock".
    static QString LockFileBaseName();

private:
    QLockFile lock_;
};
