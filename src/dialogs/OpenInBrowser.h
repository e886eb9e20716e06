#pragma once

#include <QUrl>
#include <functional>

// Opens an address (a web page or a local file) in the user's browser; false when the desktop
// could not. Windows keep one of these as a replaceable member so that tests never open one.
using TOpenUrl = std::function<bool(const QUrl& address)>;

bool OpenInBrowser(const QUrl& address);
