// Cost of the edit window's previews per player picture: plane copies, both previews drawn, with
// a crop, a flip and brightness/saturation on (the frame hook's work on the player's thread), next
// to the bare picture conversion that any preview needs ("convert").
//
//   bench_edit_preview preview|convert FRAMES WIDTH HEIGHT

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editing/edit/EditPreview.h"
#include "engine/core/FFPtr.h"
#include "engine/core/FormatConverter.h"
#include "profiles/FileOption.h"

extern "C" {
#include <libavutil/frame.h>
}

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_edit_preview preview|convert FRAMES WIDTH HEIGHT\n");
        return 2;
    }
    const bool preview = std::strcmp(argv[1], "preview") == 0;
    const int frames = std::atoi(argv[2]), width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    ff::FramePtr picture = ff::MakeFrame();
    picture->width = width;
    picture->height = height;
    picture->format = AV_PIX_FMT_YUV420P;
    if (frames < 1 || width < 2 || height < 2 || av_frame_get_buffer(picture.get(), 0) < 0) return 1;

    TEditPreview edit(QSize(360, 240));
    TPreviewSettings s;
    s.InputPicture = FitRect(width, height, {0, 0, 360, 240});
    s.OutputArea = s.InputPicture;
    s.CropEnabled = true;
    s.CropRect = {width / 8, height / 8, width - width / 8, height - height / 8};
    s.Brightness = 30;
    s.Saturation = -40;
    s.FlipHorizontal = true;
    edit.SetSettings(s);
    TFormatConverter converter;
    unsigned long sum = 0;
    for (int n = 0; n < frames; ++n) {
        for (int p = 0; p < 3; ++p) {
            const int rows = p ? (height + 1) / 2 : height;
            for (int r = 0; r < rows; ++r)
                std::memset(picture->data[p] + r * picture->linesize[p], (r + n * 3 + p * 50) & 255,
                            picture->linesize[p]);
        }
        if (preview) {
            if (!edit.TakePicture(*picture)) return 1;
        } else {
            if (!converter.PictureToBitmap(picture.get(), true)) return 1;
            sum += converter.Bitmap().constBits()[0];
        }
    }
    std::printf("%d pictures %dx%d (%s) %lu %llu\n", frames, width, height, argv[1], sum,
                static_cast<unsigned long long>(edit.RenderCount()));
    return 0;
}
