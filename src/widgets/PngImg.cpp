/*
 * Stores four state pictures indexed by TState and fires OnChange, when set, after each change.
 */
#include "widgets/PngImg.h"

void TPngImg::SetPicture(TState state, const QPixmap& picture) {
    pictures_[state] = picture;
    if (OnChange) OnChange();
}

void TPngImg::Assign(const TPngImg& other) {
    for (int i = 0; i < 4; ++i) pictures_[i] = other.pictures_[i];
    if (OnChange) OnChange();
}
