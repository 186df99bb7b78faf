// A helper for the end-to-end test, acting on a window of an X display.
// - x11_probe close <window>: asks the window to close, as a window manager's close button does.
// - x11_probe settle <window>: returns once the program has handled every X event sent to it before (such as
//   xdotool's clicks), or with status 1 after 30 s.
// - x11_probe sine <window> <periods> <png>: saves a screenshot of the window and checks that its red
//   pixels trace about <periods> periods of a sine; exit status 0 if they do.
// - x11_probe spectrum <window> <png>: saves a screenshot of the window; exit status 0 if it shows a blue
//   line (the spectrum) across at least 100 columns.
// clang-format off
// Qt first: Xlib's headers define macros (Status, Bool) that Qt's headers cannot follow.
#include <QImage>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

#include <sys/select.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return 0;
}

// Whether a ClientMessage answering ping number `serial` came before `deadline`.
bool AwaitPingAnswer(Display* display, Atom ping, long serial,
                     std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == ping &&
                event.xclient.data.l[3] == serial)
                return true;
        }
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const auto leftUs = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval timeout{static_cast<time_t>(leftUs / 1000000), static_cast<suseconds_t>(leftUs % 1000000)};
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ConnectionNumber(display), &readable);
        select(ConnectionNumber(display) + 1, &readable, nullptr, nullptr, &timeout);
    }
}

// The window manager's ping (_NET_WM_PING), which Qt answers to the root window in turn with the other X
// events it reads. It hands the input events it has read to its widgets only after it has read them all,
// answering the ping on the way; so the answer to a second ping, sent after the first was answered, comes
// once the program has handled the input that came before the first.
int Settle(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (long serial = 1; serial <= 2; ++serial) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = static_cast<long>(window);
        event.xclient.data.l[3] = serial;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        if (!AwaitPingAnswer(display, ping, serial, deadline)) {
            std::printf("no answer to the ping within 30 s\n");
            return 1;
        }
    }
    return 0;
}

QImage Screenshot(Display* display, Window window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XImage* shot = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    QImage image(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) image.setPixel(x, y, XGetPixel(shot, x, y) & 0xFFFFFF);
    XDestroyImage(shot);
    return image;
}

bool IsTraceRed(QRgb pixel) { return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90; }

// The mean height of the red pixels in each column that has any; then the best least-squares sine over a
// range of periods. The trace follows a sine when that sine explains nearly all of the columns' variance.
int CheckSine(const QImage& image, double expectedPeriods) {
    std::vector<double> xs, ys;
    for (int x = 0; x < image.width(); ++x) {
        double sum = 0;
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            if (IsTraceRed(image.pixel(x, y))) sum += y, ++count;
        if (count) xs.push_back(x), ys.push_back(sum / count);
    }
    if (xs.size() < 100) {
        std::printf("only %zu columns hold red pixels\n", xs.size());
        return 1;
    }
    const double width = xs.back() - xs.front();
    double mean = 0;
    for (double y : ys) mean += y / ys.size();
    double total = 0;
    for (double y : ys) total += (y - mean) * (y - mean);
    double bestExplained = 0, bestPeriods = 0;
    for (double periods = expectedPeriods * 0.7; periods <= expectedPeriods * 1.3; periods += 0.01) {
        const double w = 2 * M_PI * periods / width;
        double ss = 0, cc = 0, sc = 0, sy = 0, cy = 0;
        for (size_t i = 0; i < xs.size(); ++i) {
            const double s = std::sin(w * (xs[i] - xs.front())), c = std::cos(w * (xs[i] - xs.front()));
            const double y = ys[i] - mean;
            ss += s * s, cc += c * c, sc += s * c, sy += s * y, cy += c * y;
        }
        const double det = ss * cc - sc * sc;
        const double a = (sy * cc - cy * sc) / det, b = (cy * ss - sy * sc) / det;
        const double explained = (a * sy + b * cy) / total;
        if (explained > bestExplained) bestExplained = explained, bestPeriods = periods;
    }
    std::printf("red trace over %zu columns: %.2f periods, a sine explains %.1f %% of it\n", xs.size(),
                bestPeriods, 100 * bestExplained);
    return bestExplained > 0.9 && std::fabs(bestPeriods - expectedPeriods) < 0.15 * expectedPeriods ? 0 : 1;
}

// The spectrum window's line, drawn without antialiasing: blue columns, none before its first update.
int CheckSpectrum(const QImage& image) {
    int columns = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QRgb pixel = image.pixel(x, y);
            if (qBlue(pixel) > 180 && qRed(pixel) < 90 && qGreen(pixel) < 90) {
                ++columns;
                break;
            }
        }
    std::printf("blue line over %d columns\n", columns);
    return columns >= 100 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const Window window = std::strtoul(argv[2], nullptr, 0);
    int status = 2;
    if (std::strcmp(argv[1], "close") == 0) {
        status = Close(display, window);
    } else if (std::strcmp(argv[1], "settle") == 0) {
        status = Settle(display, window);
    } else if (std::strcmp(argv[1], "spectrum") == 0 && argc == 4) {
        const QImage image = Screenshot(display, window);
        image.save(QString::fromLocal8Bit(argv[3]));
        status = CheckSpectrum(image);
    } else if (std::strcmp(argv[1], "sine") == 0 && argc == 5) {
        const QImage image = Screenshot(display, window);
        image.save(QString::fromLocal8Bit(argv[4]));
        status = CheckSine(image, std::atof(argv[3]));
    }
    XCloseDisplay(display);
    return status;
}
