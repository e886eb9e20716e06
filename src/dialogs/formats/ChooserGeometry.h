#pragma once

#include <QRect>
#include <QString>

// Sizes of the format chooser and the pure rules of its placement and hints.
namespace chooser {

inline constexpr int kColumnWidth = 160;  // the three group lists
inline constexpr int kRowHeight = 25;
inline constexpr int kOtherHeight = 51;
inline constexpr int kMaxDeviceRows = 11;
inline constexpr int kCustomHeight = 28;
inline constexpr int kStripWidth = 20;  // the vertical captions
inline constexpr int kTileSide = 80;
inline constexpr int kTileSpacingX = 85;
inline constexpr int kTileSpacingY = 104;
inline constexpr int kTileColumns = 4;
inline constexpr int kSelectionDelayMs = 500;
inline constexpr int kHintLineChars = 50;

// The chooser's frame for a field (screen coordinates) in a work area: 2 pixels left of the
// field and 3 above its bottom, no wider than the work area, moved left and right into it, and
// flipped above the field when its bottom would leave it (never above the work area's top).
QRect Placement(const QRect& field, const QSize& size, const QRect& workArea);

// A format's description as a hint: after at least 50 characters a line breaks at the next blank.
QString WrapHint(const QString& text);

// Heights of the lists for the number of groups they show.
inline int FormatListHeight(int groups) { return kRowHeight * groups + 1; }
inline int DeviceListHeight(int groups) { return kRowHeight * qMin(groups, kMaxDeviceRows); }

}  // namespace chooser
