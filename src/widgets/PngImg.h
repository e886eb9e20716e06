#pragma once

#include <QPixmap>
#include <functional>

// The four state pictures of one trackbar element. Changing any of them fires OnChange, so the
// trackbar can lay itself out again.
class TPngImg {
public:
    enum TState { Down = 0, Up = 1, Hot = 2, Disabled = 3 };

    const QPixmap& Picture(TState state) const { return pictures_[state]; }
    void SetPicture(TState state, const QPixmap& picture);
    // Copies all four pictures (and fires OnChange once).
    void Assign(const TPngImg& other);

    std::function<void()> OnChange;

private:
    QPixmap pictures_[4];
};
