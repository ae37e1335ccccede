// Whether a region of the X screen is mostly cyan: the benchmark of the real program waits for a
// button to show with it. Exit status 0 when more than half of the region's pixels are cyan, 1
// when not, 2 on bad arguments or no display. Reads the pixels once with XGetImage: a check
// takes milliseconds, where grabbing through ffmpeg took a second and more on a loaded machine.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: CyanRegion X Y WIDTH HEIGHT\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const unsigned width = unsigned(std::atoi(argv[3])), height = unsigned(std::atoi(argv[4]));
    Display* display = XOpenDisplay(nullptr);
    if (!display || width == 0 || height == 0)
        return 2;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) {
        XCloseDisplay(display);
        return 2;
    }
    unsigned long cyan = 0;
    for (unsigned row = 0; row < height; ++row)
        for (unsigned column = 0; column < width; ++column) {
            const unsigned long pixel = XGetPixel(image, int(column), int(row));
            const unsigned red = (pixel & image->red_mask) >> 16;
            const unsigned green = (pixel & image->green_mask) >> 8;
            const unsigned blue = pixel & image->blue_mask;
            if (red < 90 && green > 100 && blue > 120)
                ++cyan;
        }
    XDestroyImage(image);
    XCloseDisplay(display);
    return cyan > width * height / 2 ? 0 : 1;
}
