#pragma once

#include <QHash>
#include <QJsonObject>

#include "profiles/FileOption.h"

// A per-file options record as a JSON object and back, for the saved list. Every choice of the user
// is written (the thumbnail as PNG, the watermark font as Qt's font text, the watermark rectangle in
// source pixels); the rendered watermark images are not, they belong to one run. Reading starts
// from a reset record, so a missing or mistyped field keeps its default; the output-pixel rectangle
// and image paths of earlier lists are read too.
//
// Thumbnails are encoded once: the texts are kept by the picture's cache key, which stays the same
// while the picture is not changed, so a list saved again encodes only its new pictures.
class TThumbnailTexts {
public:
    QString Text(const QImage& image);
    // Forgets the pictures not asked for since the last call.
    void DropUnused();

private:
    QHash<qint64, QString> texts_;
    QHash<qint64, QString> used_;
};

QJsonObject FileOptionToJson(const TFileOption& option, TThumbnailTexts* thumbnails = nullptr);
TFileOption FileOptionFromJson(const QJsonObject& object);
