#include "backends/x11/capture/X11LayerPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace loftwing {

namespace {

xcb_render_fixed_t fixed(double v) { return static_cast<xcb_render_fixed_t>(v * 65536.0); }

constexpr char kBilinear[] = "bilinear";
constexpr char kNearest[] = "nearest";

void setFilter(xcb_connection_t* c, xcb_render_picture_t picture, const char* name) {
    xcb_render_set_picture_filter(c, picture, static_cast<std::uint16_t>(std::strlen(name)), name, 0, nullptr);
}

}  // namespace

std::shared_ptr<X11LayerPicture> X11LayerPicture::adopt(XConnection& x, xcb_pixmap_t pixmap,
                                                        xcb_render_pictformat_t format, int width, int height,
                                                        int originX, int originY) {
    xcb_connection_t* c = x.connection();
    const xcb_render_picture_t picture = xcb_generate_id(c);
    const std::uint32_t repeat = XCB_RENDER_REPEAT_PAD;
    if (format == XCB_NONE || width <= 0 || height <= 0 ||
        !x.check(xcb_render_create_picture_checked(c, picture, pixmap, format, XCB_RENDER_CP_REPEAT, &repeat),
                 {"layer picture: a picture of the pixmap"})) {
        xcb_free_pixmap(c, pixmap);
        return nullptr;
    }
    return std::shared_ptr<X11LayerPicture>(
        new X11LayerPicture(x, pixmap, picture, format, width, height, originX, originY));
}

std::shared_ptr<X11LayerPicture> X11LayerPicture::partOf(const std::shared_ptr<const X11LayerPicture>& whole,
                                                         const Rect& part) {
    if (!whole || !std::isfinite(part.minX()) || !std::isfinite(part.minY()) || !std::isfinite(part.maxX()) ||
        !std::isfinite(part.maxY()))
        return nullptr;
    const auto edge = [](double v, int limit) { return static_cast<int>(std::clamp(std::round(v), 0.0, 1.0 * limit)); };
    const int x0 = edge(part.minX(), whole->width_), y0 = edge(part.minY(), whole->height_);
    const int x1 = edge(part.maxX(), whole->width_), y1 = edge(part.maxY(), whole->height_);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    XConnection& conn = whole->x_;
    xcb_connection_t* c = conn.connection();
    const xcb_render_picture_t picture = xcb_generate_id(c);
    const std::uint32_t repeat = XCB_RENDER_REPEAT_PAD;
    // BadDrawable: the pixmap is the whole's, which this call holds.
    if (!conn.check(xcb_render_create_picture_checked(c, picture, whole->pixmap_, whole->format_, XCB_RENDER_CP_REPEAT,
                                                      &repeat),
                    {"layer picture: a picture of a part of the pixmap"}))
        return nullptr;
    std::shared_ptr<X11LayerPicture> shown(new X11LayerPicture(conn, whole->pixmap_, picture, whole->format_, x1 - x0,
                                                               y1 - y0, whole->originX_ + x0, whole->originY_ + y0));
    shown->whole_ = whole;
    return shown;
}

X11LayerPicture::X11LayerPicture(XConnection& x, xcb_pixmap_t pixmap, xcb_render_picture_t picture,
                                 xcb_render_pictformat_t format, int width, int height, int originX, int originY)
    : x_(x),
      pixmap_(pixmap),
      picture_(picture),
      format_(format),
      width_(width),
      height_(height),
      originX_(originX),
      originY_(originY) {}

X11LayerPicture::~X11LayerPicture() {
    xcb_render_free_picture(x_.connection(), picture_);
    if (!whole_) xcb_free_pixmap(x_.connection(), pixmap_);
    x_.flush();
}

void X11LayerPicture::drawStretched(xcb_render_picture_t destination, std::uint8_t op, int x, int y, int width,
                                    int height) const {
    thread_.assertOnOwnThread();
    if (width <= 0 || height <= 0) return;
    xcb_connection_t* c = x_.connection();
    // The transform takes destination pixels to source pixels; RENDER samples
    // at pixel centres, so a plain scale maps the whole onto the whole, and
    // the translation moves it onto the part shown. Unscaled, the picture
    // keeps no transform and the part shown is the composite's source
    // offset: the server then copies pixels instead of sampling each one.
    // Set again only for another size: a frame is then one composite.
    const bool scaled = width != width_ || height != height_;
    if (width != transformWidth_ || height != transformHeight_) {
        const double sx = static_cast<double>(width_) / width, sy = static_cast<double>(height_) / height;
        const xcb_render_transform_t transform =
            scaled
                ? xcb_render_transform_t{fixed(sx), 0, fixed(originX_), 0, fixed(sy), fixed(originY_), 0, 0, fixed(1)}
                : xcb_render_transform_t{fixed(1), 0, 0, 0, fixed(1), 0, 0, 0, fixed(1)};
        // The first draw of a picture at its own size needs no request: a new
        // picture has no transform and the nearest filter.
        if (scaled || transformWidth_ != 0) {
            xcb_render_set_picture_transform(c, picture_, transform);
            setFilter(c, picture_, scaled ? kBilinear : kNearest);
        }
        transformWidth_ = width;
        transformHeight_ = height;
    }
    xcb_render_composite(c, op, picture_, XCB_NONE, destination, static_cast<std::int16_t>(scaled ? 0 : originX_),
                         static_cast<std::int16_t>(scaled ? 0 : originY_), 0, 0, static_cast<std::int16_t>(x),
                         static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                         static_cast<std::uint16_t>(height));
}

void X11LayerPicture::drawAt(xcb_render_picture_t destination, std::uint8_t op, int x, int y) const {
    thread_.assertOnOwnThread();
    drawStretched(destination, op, x, y, width_, height_);
}

std::shared_ptr<X11LayerPicture> X11LayerPicture::snapshot(xcb_drawable_t onScreenOf, std::uint8_t depth) const {
    thread_.assertOnOwnThread();
    xcb_connection_t* c = x_.connection();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // BadDrawable, BadWindow: the window whose screen it is on was destroyed meanwhile.
    if (!x_.check(xcb_create_pixmap_checked(c, depth, pixmap, onScreenOf, static_cast<std::uint16_t>(width_),
                                            static_cast<std::uint16_t>(height_)),
                  {"layer picture: the still picture's pixmap", {XCB_DRAWABLE, XCB_WINDOW}}))
        return nullptr;
    auto copy = adopt(x_, pixmap, format_, width_, height_);
    if (copy) drawAt(copy->picture(), XCB_RENDER_PICT_OP_SRC, 0, 0);
    return copy;
}

}  // namespace loftwing
