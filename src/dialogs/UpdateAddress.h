#pragma once

#include <QString>
#include <QUrl>

// The maker's web server and the files the update check fetches from it. The base address is
// compiled in (ZORBIN_UPDATE_BASE_URL); the environment variable ZORBIN_UPDATE_URL replaces it,
// so a test or a mirror can serve the files.
class TUpdateAddress {
public:
    static constexpr const char* UpdateFile = "update.ini";
    static constexpr const char* WhatsNewFile = "whatsnew.xml";
    static constexpr const char* EnvironmentOverride = "ZORBIN_UPDATE_URL";

    // The base from the environment, else the compiled-in one.
    TUpdateAddress();
    explicit TUpdateAddress(const QString& base) : base_(base) {}

    QString Base() const { return base_; }
    QUrl UpdateInfo() const;  // base + "/download/zorbin/update.ini"
    QUrl WhatsNew() const;    // base + "/download/zorbin/whatsnew.xml"
    // Where the user downloads a release (the package for this system is there): base +
    // "/download/zorbin/". Never an installer for another system.
    QUrl ReleasePage() const;

private:
    QUrl File(const char* name) const;

    QString base_;
};
