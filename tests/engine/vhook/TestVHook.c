/* A frame-hook module for the engine's tests: "<path> fill <Y>" paints the luma plane with Y;
 * "<path> fail" refuses its configuration. Built twice: with and without Configure. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

struct Picture {
    uint8_t* data[8];
    int linesize[8];
};

struct Context {
    int luma;
};

static int processed;
static int released;

#ifndef TEST_VHOOK_NO_CONFIGURE
int Configure(void** context, int argc, char* argv[]) {
    if (argc > 1 && strcmp(argv[1], "fail") == 0) return 1;
    struct Context* c = calloc(1, sizeof(struct Context));
    if (!c) return 1;
    c->luma = argc > 2 && strcmp(argv[1], "fill") == 0 ? atoi(argv[2]) : 16;
    *context = c;
    return 0;
}
#endif

/* Pixel format 0 is planar YUV 4:2:0: the first plane is luma. */
void Process(void* context, void* picture, int pixelFormat, int width, int height, int64_t pts) {
    struct Picture* p = picture;
    struct Context* c = context;
    (void)pts;
    ++processed;
    if (!c || pixelFormat != 0) return;
    for (int y = 0; y < height; ++y)
        memset(p->data[0] + (ptrdiff_t)y * p->linesize[0], c->luma, (size_t)width);
}

void Release(void* context) {
    ++released;
    free(context);
}

int TestVHookProcessed(void) { return processed; }
int TestVHookReleased(void) { return released; }
