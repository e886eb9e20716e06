#pragma once

#include <QIcon>
#include <QString>

// The main window's pictures, drawn in code at every density the screen asks for: the operation
// bar's commands ("add", "clip", "edit", "duplicate", "remove"), the preview's "camera" and
// "folder", the title band's "minimize", "maximize", "restore", "close" and the "logo".
QIcon MainFrmIcon(const QString& name);
