/*
 * Builds the update URLs from a base address. The base comes from the override variable when that
 * is set and not blank after trimming, else from the compiled-in default.
 */
#include "dialogs/UpdateAddress.h"

#ifndef ZORBIN_UPDATE_BASE_URL
#define ZORBIN_UPDATE_BASE_URL "https://www.halvane.com"
#endif

namespace {

constexpr const char* ServerFolder = "/download/zorbin/";

}  // namespace

TUpdateAddress::TUpdateAddress() {
    const QString fromEnvironment = qEnvironmentVariable(EnvironmentOverride).trimmed();
    base_ = fromEnvironment.isEmpty() ? QStringLiteral(ZORBIN_UPDATE_BASE_URL) : fromEnvironment;
}

QUrl TUpdateAddress::UpdateInfo() const { return File(UpdateFile); }
QUrl TUpdateAddress::WhatsNew() const { return File(WhatsNewFile); }
QUrl TUpdateAddress::ReleasePage() const { return File(""); }

QUrl TUpdateAddress::File(const char* name) const {
    QString base = base_;
    while (base.endsWith('/')) base.chop(1);
    return QUrl(base + ServerFolder + name);
}
