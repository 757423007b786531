#include "backends/x11/capture/X11ViewRenderer.h"

#include "backends/x11/capture/X11Painter.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace loftwing {

namespace {

int px(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

X11ViewRenderer::X11ViewRenderer(XConnection& x, const X11CaptureExtensions& ext) : x_(x), ext_(ext) {}

bool X11ViewRenderer::showsContents(const View& view) const {
    if (view.isHidden()) return false;
    for (const auto& layer : view.sublayers())
        if (dynamic_cast<const X11LayerPicture*>(layer->contents().get()) &&
            layer->contentsGravity() == ContentsGravity::Resize)
            return true;
    return std::any_of(view.subviews().begin(), view.subviews().end(),
                       [this](const std::shared_ptr<View>& v) { return showsContents(*v); });
}

std::vector<xcb_rectangle_t> X11ViewRenderer::drawingRects(View& root, int height) {
    thread_.assertOnOwnThread();
    std::vector<xcb_rectangle_t> out;
    if (!root.isHidden()) collectDrawingRects(root, 0, 0, height, out);
    return out;
}

void X11ViewRenderer::collectDrawingRects(View& view, double originX, double originY, int height,
                                          std::vector<xcb_rectangle_t>& out) {
    if (const Drawing& d = drawingOf(view); d.picture) {
        const int left = px(originX), top = px(height - (originY + view.bounds().height()));
        out.push_back({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                       static_cast<std::uint16_t>(d.width), static_cast<std::uint16_t>(d.height)});
    }
    for (const auto& sub : view.subviews())
        if (!sub->isHidden())
            collectDrawingRects(*sub, originX + sub->frame().x(), originY + sub->frame().y(), height, out);
}

xcb_rectangle_t X11ViewRenderer::placeOf(const Layer& layer, double originX, double originY, int height) {
    const Rect f = layer.frame();
    return {static_cast<std::int16_t>(px(originX + f.minX())),
            static_cast<std::int16_t>(px(height - (originY + f.maxY()))),
            static_cast<std::uint16_t>(std::max(px(f.absWidth()), 0)),
            static_cast<std::uint16_t>(std::max(px(f.absHeight()), 0))};
}

std::optional<X11ViewRenderer::SoleLayer> X11ViewRenderer::soleStretchedLayer(
    View& root, int height, const std::vector<xcb_rectangle_t>& drawings) {
    thread_.assertOnOwnThread();
    if (root.isHidden() || !drawings.empty()) return std::nullopt;
    int count = 0;
    SoleLayer sole;
    findPictureLayers(root, 0, 0, height, count, sole);
    if (count != 1 || sole.layer->contentsGravity() != ContentsGravity::Resize) return std::nullopt;
    return sole;
}

void X11ViewRenderer::findPictureLayers(View& view, double originX, double originY, int height, int& count,
                                        SoleLayer& last) {
    for (const auto& layer : view.sublayers())
        if (dynamic_cast<const X11LayerPicture*>(layer->contents().get())) {
            ++count;
            last = {layer.get(), layer->frame(), placeOf(*layer, originX, originY, height)};
        }
    for (const auto& sub : view.subviews())
        if (!sub->isHidden())
            findPictureLayers(*sub, originX + sub->frame().x(), originY + sub->frame().y(), height, count, last);
}

void X11ViewRenderer::render(View& root, xcb_render_picture_t destination, int width, int height,
                             const xcb_rectangle_t* area, bool drawings) {
    thread_.assertOnOwnThread();
    // Forget the drawings of views that are gone.
    for (auto it = drawings_.begin(); it != drawings_.end();)
        it = it->second.view.expired() ? drawings_.erase(it) : std::next(it);
    offsetX_ = area ? area->x : 0;
    offsetY_ = area ? area->y : 0;
    withDrawings_ = drawings;
    if (!showsContents(root)) fillBackground(destination, area ? area->width : width, area ? area->height : height);
    if (!root.isHidden()) renderView(root, 0, 0, destination, height);
}

void X11ViewRenderer::fillBackground(xcb_render_picture_t destination, int width, int height) {
    const auto channel = [](std::uint32_t c, int shift) {
        return static_cast<std::uint16_t>(((c >> shift) & 0xff) * 0x101);
    };
    const xcb_render_color_t colour{channel(backgroundColour, 16), channel(backgroundColour, 8),
                                    channel(backgroundColour, 0), 0xffff};
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
    xcb_render_fill_rectangles(x_.connection(), XCB_RENDER_PICT_OP_SRC, destination, colour, 1, &all);
}

void X11ViewRenderer::renderView(View& view, double originX, double originY, xcb_render_picture_t destination,
                                 int height) {
    // originX, originY: the view's bottom-left corner in the destination's
    // coordinates with y up; height turns them into X coordinates.
    for (const auto& layer : view.sublayers()) {
        const auto* picture = dynamic_cast<const X11LayerPicture*>(layer->contents().get());
        if (!picture) continue;
        const xcb_rectangle_t place = placeOf(*layer, originX, originY, height);
        const int left = place.x - offsetX_, top = place.y - offsetY_, w = place.width, h = place.height;
        if (layer->contentsGravity() == ContentsGravity::Resize)
            picture->drawStretched(destination, XCB_RENDER_PICT_OP_SRC, left, top, w, h);
        else
            picture->drawAt(destination, XCB_RENDER_PICT_OP_SRC, left + (w - picture->width()) / 2,
                            top + (h - picture->height()) / 2);
    }
    if (const Drawing& d = drawingOf(view); d.picture && withDrawings_) {
        const Rect b = view.bounds();
        d.picture->drawAt(destination, XCB_RENDER_PICT_OP_OVER, px(originX) - offsetX_,
                          px(height - (originY + b.height())) - offsetY_);
    }
    for (const auto& sub : view.subviews()) {
        if (sub->isHidden()) continue;
        renderView(*sub, originX + sub->frame().x(), originY + sub->frame().y(), destination, height);
    }
}

const X11ViewRenderer::Drawing& X11ViewRenderer::drawingOf(View& view) {
    const int w = std::max(px(view.bounds().width()), 0), h = std::max(px(view.bounds().height()), 0);
    Drawing& d = drawings_[&view];
    const bool same = !d.view.expired() && d.view.lock().get() == &view;
    if (same && !view.needsDisplay() && d.width == w && d.height == h) return d;
    d.view = view.weak_from_this();
    d.width = w;
    d.height = h;
    d.picture.reset();
    view.setNeedsDisplay(false);
    if (w == 0 || h == 0) return d;
    X11Painter painter(w, h);
    view.draw(painter, view.bounds());
    QImage image = painter.finish();
    if (painter.drewSomething()) d.picture = upload(image);
    return d;
}

std::shared_ptr<X11LayerPicture> X11ViewRenderer::upload(const QImage& source) {
    xcb_connection_t* c = x_.connection();
    const int w = source.width(), h = source.height();
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    if (!x_.check(xcb_create_pixmap_checked(c, 32, pixmap, x_.root(), static_cast<std::uint16_t>(w),
                                            static_cast<std::uint16_t>(h)),
                  {"view renderer: a drawing's pixmap"}))
        return nullptr;
    // The image's pixels are 32-bit premultiplied ARGB words in host order;
    // the server wants them in its own.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const bool serverLittle = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int xx = 0; xx < w; ++xx) {
            std::uint32_t p = line[xx];
            std::uint8_t* out = &bytes[(static_cast<std::size_t>(y) * w + xx) * 4];
            if (serverLittle) out[0] = p & 0xff, out[1] = (p >> 8) & 0xff, out[2] = (p >> 16) & 0xff, out[3] = p >> 24;
            else out[0] = p >> 24, out[1] = (p >> 16) & 0xff, out[2] = (p >> 8) & 0xff, out[3] = p & 0xff;
        }
    }
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    // In bands that fit the server's request size.
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c)) * 4 - 64;
    const int rowsPerBand = std::max<int>(1, static_cast<int>(maxBytes / (static_cast<std::size_t>(w) * 4)));
    for (int y = 0; y < h; y += rowsPerBand) {
        const int rows = std::min(rowsPerBand, h - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, 32,
                      static_cast<std::uint32_t>(static_cast<std::size_t>(rows) * w * 4),
                      &bytes[static_cast<std::size_t>(y) * w * 4]);
    }
    xcb_free_gc(c, gc);
    return X11LayerPicture::adopt(x_, pixmap, ext_.argb32, w, h);
}

}  // namespace loftwing
