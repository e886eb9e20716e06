#pragma once

#include <QJsonObject>

#include "profiles/FileOption.h"

// A per-file options record as a JSON object and back, for the saved list. Every field that can be
// written is (the thumbnail as PNG, the watermark font as Qt's font text). Reading starts from a
// reset record, so a missing or mistyped field keeps its default.
QJsonObject FileOptionToJson(const TFileOption& option);
TFileOption FileOptionFromJson(const QJsonObject& object);
